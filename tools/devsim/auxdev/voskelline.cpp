/*
 * Collects the byte stream into 128-byte images and offers helpers that read the points out of
 * one. Since the images carry no header, onBytes finds their borders by counting bytes and by the
 * pause between calls. The helpers are free functions and need no lock; the line's own state sits
 * behind its mutex.
 */
#include "tools/devsim/auxdev/voskelline.h"

namespace kavox::devsim::auxdev {

namespace {
constexpr int kPoints = 480;
constexpr int kPointsPerBlock = 120;
constexpr size_t kBlockBytes = 32;
}  // namespace

bool VoskelPoint(const VoskelImage& image, int n) {
    if (n < 1 || n > kPoints) return false;
    const int k = n - 1;
    // Point 130 has k = 129: block 1, byte 32 + 2 + 9 / 4 = 36, bit 129 % 4 = 1.
    const size_t at =
        kBlockBytes * static_cast<size_t>(k / kPointsPerBlock) + 2 + static_cast<size_t>((k % kPointsPerBlock) / 4);
    return (image[at] >> (k % 4)) & 1;
}

std::vector<int> VoskelPoints(const VoskelImage& image) {
    std::vector<int> out;
    for (int n = 1; n <= kPoints; ++n)
        if (VoskelPoint(image, n)) out.push_back(n);
    return out;
}

bool VoskelImageWellFormed(const VoskelImage& image) {
    for (size_t i = 0; i < kVoskelBytes; ++i) {
        const size_t inBlock = i % kBlockBytes;
        if (inBlock < 2) {
            if (image[i] != 0) return false;
            continue;
        }
        const bool any = (image[i] & 0x0F) != 0;
        // 0x85 passes, while 0x05 lacks the summary bit, 0x80 has it without a point, and 0x95
        // uses a bit from 4 to 6.
        if (any != ((image[i] & 0x80) != 0) || (image[i] & 0x70) != 0) return false;
    }
    return true;
}

void VoskelLine::onBytes(std::span<const uint8_t> bytes, LineOutput&) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mu_);
    // The pause is measured between calls, not between bytes of one call. Without this, one lost
    // byte would shift all later images.
    if (!partial_.empty() && now - last_ > std::chrono::milliseconds(kGapMs)) partial_.clear();
    last_ = now;
    for (uint8_t b : bytes) {
        partial_.push_back(b);
        if (partial_.size() == kVoskelBytes) {
            VoskelImage img{};
            std::copy(partial_.begin(), partial_.end(), img.begin());
            // Beyond the cap the image is dropped, but the partial buffer must still be emptied to
            // keep the count in step.
            if (images_.size() < kHeardMax) images_.push_back(img);
            partial_.clear();
        }
    }
}

std::optional<std::string> VoskelLine::device(const std::vector<std::string_view>&) {
    return std::string("the TV-output unit has no settings");
}

std::vector<Heard> VoskelLine::heard() const {
    std::lock_guard lock(mu_);
    std::vector<Heard> out;
    for (const auto& img : images_)
        out.push_back({"image", {img.begin(), img.end()}});
    return out;
}

void VoskelLine::clearHeard() {
    std::lock_guard lock(mu_);
    images_.clear();
}

std::vector<VoskelImage> VoskelLine::images() const {
    std::lock_guard lock(mu_);
    return images_;
}

}  // namespace kavox::devsim::auxdev
