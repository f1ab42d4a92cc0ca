// wardview's camera monitor given any reply body: every decoder either gives its values or fails
// with its own error text, and the page's camera list is decoded or refused without a fault.
#include "fuzz/fuzzsupport.h"
#include "view/core/onvif.h"

#include <cstdint>
#include <stdexcept>
#include <string>

using namespace kavox::view;

namespace {

template <class F>
void decode(F f) {
    try {
        f();
    } catch (const PTZConnectionError&) {
        FUZZ_CHECK(!"a decoder raised a transport failure");
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(e.what()[0] != '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    decode([&] { DecodeCameraTimeNs(reply); });
    decode([&] { DecodeManufacturer(reply); });
    decode([&] { DecodeServices(reply); });
    decode([&] { DecodeProfiles(reply); });
    decode([&] { DecodePtzStatus(reply); });
    decode([&] { DecodePlatformStatus(reply); });
    std::string error;
    const auto list = DecodeCameraList(reply, error);
    FUZZ_CHECK(list.has_value() || !error.empty());
    return 0;
}
