// Cost of the frame work of one poll exchange on a Kavo line (encode the request with its
// wake-up preamble, collect and check the reply) against the time the same bytes take on the wire
// at 4800 Bd. The last lines print that ratio per exchange kind: how many times over the codec
// work would fit into the line time of one exchange.
#include "server/serial/frames.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kBaud = 4800.0;
constexpr double kBitsPerByte = 10.0;  // 8N1: start bit, 8 data bits, stop bit

double wireSeconds(size_t bytes) {
    return static_cast<double>(bytes) * kBitsPerByte / kBaud;
}

// One exchange: the poll request out, the reply in (in two pieces, as a slow line delivers it).
void exchange(benchmark::State& state, uint8_t addr, uint8_t code, const std::vector<uint8_t>& payload, bool extended) {
    std::array<uint8_t, kavox::serial::kMaxReplyBytes> reply{};
    const size_t replyLen = kavox::serial::EncodeKavoReplyInto(reply, addr, code, payload);
    const size_t half = replyLen / 2;
    kavox::serial::KavoReplyReceiver rx;
    kavox::serial::TKavoReply out;
    size_t requestLen = 0;
    for (auto _ : state) {
        const kavox::serial::Frame req = extended ? kavox::serial::EncodeExtRequest(addr, kavox::serial::cmd::kPoll2E, {})
                                           : kavox::serial::EncodeRequest(addr, kavox::serial::cmd::kPoll, 0);
        benchmark::DoNotOptimize(req.bytes.data());
        requestLen = req.size;
        rx.clear();
        rx.append({reply.data(), half});
        benchmark::DoNotOptimize(rx.take(addr, out));
        rx.append({reply.data() + half, replyLen - half});
        if (rx.take(addr, out) != kavox::serial::kReplyOk) state.SkipWithError("reply not accepted");
        benchmark::DoNotOptimize(out.data());
    }
    const size_t wireBytes = kavox::serial::kWakeup.size() + requestLen + replyLen;
    state.counters["wire_ms"] = wireSeconds(wireBytes) * 1000.0;
}

// The console table, then one line per exchange kind with the ratio of wire time to CPU time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto wire = run.counters.find("wire_ms");
            if (wire == run.counters.end() || run.iterations == 0) continue;
            const double cpuNs = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            ratios_.push_back(run.benchmark_name() + ": codec " + std::to_string(cpuNs) + " ns, wire " +
                              std::to_string(static_cast<double>(wire->second) * 1e6) + " ns at 4800 Bd, ratio " +
                              std::to_string(static_cast<double>(wire->second) * 1e6 / cpuNs));
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& line : ratios_)
            std::printf("%s\n", line.c_str());
    }

private:
    std::vector<std::string> ratios_;
};

void BM_PollExchange_PlainSensor(benchmark::State& state) {
    exchange(state, 5, 0x31, {0x12, 0x80, 0x01}, false);
}

void BM_PollExchange_Pelta(benchmark::State& state) {
    exchange(state, 10, 0x33, {0x21, 0x03, 0x10, 0x20, 0x30, 0x01, 0x90}, false);
}

void BM_PollExchange_BlockDevice(benchmark::State& state) {
    std::vector<uint8_t> payload(0x6A);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    exchange(state, 30, 0x32, payload, true);
}

}  // namespace

BENCHMARK(BM_PollExchange_PlainSensor);
BENCHMARK(BM_PollExchange_Pelta);
BENCHMARK(BM_PollExchange_BlockDevice);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
