#include "sensorlink/transport/reply_ring.h"

namespace sensorlink {

void ReplyRing::push(std::string reply) {
    slots_[static_cast<std::size_t>(write_)] = std::move(reply);
    write_ = (write_ + 1) % kSlots;
    if (write_ == read_) {
        // Full: drop the oldest so the newest is kept, and tell the reader.
        slots_[static_cast<std::size_t>(read_)].clear();
        read_ = (read_ + 1) % kSlots;
        overflow_ = true;
    }
}

int ReplyRing::pop(std::string& out) {
    if (read_ == write_)
        return kEmpty;
    if (overflow_) {
        overflow_ = false;
        return kOverflow;
    }
    out = std::move(slots_[static_cast<std::size_t>(read_)]);
    slots_[static_cast<std::size_t>(read_)].clear();
    read_ = (read_ + 1) % kSlots;
    return queued();
}

void ReplyRing::clear() {
    for (auto& s : slots_)
        s.clear();
    write_ = read_ = 0;
    overflow_ = false;
}

ReplyAssembler::ReplyAssembler() : terminator_("\r\n") {}

bool ReplyAssembler::setTerminator(std::string_view t) {
    if (t.size() > kMaxTerminator || t.empty())
        return false;
    terminator_ = std::string(t);
    return true;
}

void ReplyAssembler::complete(std::string reply) {
    last_ = reply;
    ring_.push(std::move(reply));
}

int ReplyAssembler::assemble(std::string_view d) {
    if (d.empty())
        return 0;
    if (expected_ == -1 || expected_ == -2 || expected_ == -3) {
        complete(std::string(d));
        pending_.clear();
        return static_cast<int>(d.size());
    }
    const std::string_view t = terminator_;
    const auto want = static_cast<long long>(expected_);

    if (d.find(t) != std::string_view::npos) {
        // Whole lines: each head up to a terminator joins the pending text
        // until the text is long enough to be a reply; the rest of the
        // datagram is then discarded.
        while (true) {
            const std::size_t at = d.find(t);
            pending_.append(d.substr(0, at + t.size()));
            d.remove_prefix(at + t.size());
            if (static_cast<long long>(pending_.size()) >= want) {
                const int len = static_cast<int>(pending_.size());
                complete(std::move(pending_));
                pending_.clear();
                return len;
            }
            if (d.empty())
                break;
            if (d.find(t) == std::string_view::npos) {
                pending_.append(d);
                break;
            }
        }
        // Text was appended but is still short of a reply: the reader is
        // woken anyway and finds nothing queued.
        return pending_.empty() ? 1 : static_cast<int>(pending_.size());
    }

    // No terminator in this datagram: keep it, and look for a line that the
    // pending text may now complete.
    pending_.append(d);
    std::size_t at;
    while ((at = pending_.find(terminator_)) != std::string::npos) {
        std::string head = pending_.substr(0, at + t.size());
        pending_.erase(0, at + t.size());
        if (static_cast<long long>(head.size()) >= want) {
            const int len = static_cast<int>(head.size());
            complete(std::move(head));
            return len;
        }
        if (pending_.empty())
            break;
    }
    return 0;
}

}  // namespace sensorlink
