#pragma once
// The receive side of one sensor endpoint without sockets or threads: the
// datagram assembler that turns received text into replies, and the ring that
// queues completed replies for the reader. Not thread-safe by itself; the
// endpoint guards it with one lock.
#include <array>
#include <string>
#include <string_view>

namespace sensorlink {

class ReplyRing {
public:
    static constexpr int kSlots = 128;  // at most 127 queued

    // Queues a reply; on a full ring the oldest reply is lost and the
    // overflow mark is set.
    void push(std::string reply);
    // Pop results: -1 empty; -2 overflow mark was set (cleared, nothing
    // taken); otherwise the reply is moved into `out` and the result is the
    // number still queued (0..126).
    static constexpr int kEmpty = -1;
    static constexpr int kOverflow = -2;
    int pop(std::string& out);
    void clear();
    int queued() const { return (write_ - read_ + kSlots) % kSlots; }
    bool overflowMarked() const { return overflow_; }

private:
    std::array<std::string, kSlots> slots_;
    int write_ = 0;
    int read_ = 0;
    bool overflow_ = false;
};

// Expected lengths -1, -2 and -3 make every datagram one reply (multi-datagram
// reads); 0 or more completes a reply at the first terminator once the text
// holds at least that many characters.
class ReplyAssembler {
public:
    static constexpr std::size_t kMaxTerminator = 9;

    ReplyAssembler();
    // Takes one datagram's text (already cut at its first NUL). Returns a
    // positive number when the reader should be woken (a reply was queued, or
    // text was appended in a way that the reader must look again), else 0.
    int assemble(std::string_view datagram);

    void setExpectedLength(int length) { expected_ = length; }
    int expectedLength() const { return expected_; }
    bool setTerminator(std::string_view t);
    const std::string& terminator() const { return terminator_; }

    ReplyRing& ring() { return ring_; }
    const ReplyRing& ring() const { return ring_; }
    std::string& pending() { return pending_; }
    const std::string& lastReply() const { return last_; }

private:
    ReplyRing ring_;
    std::string pending_;
    std::string last_;
    std::string terminator_;
    int expected_ = 0;

    void complete(std::string reply);
};

}  // namespace sensorlink
