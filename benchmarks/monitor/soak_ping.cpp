// A stand-in for iputils ping that prints SOAK_REQUESTS requests' lines as fast as it can:
// replies, and every SOAK_LOSS_EVERY-th request a "no answer yet" line, as `ping -O` does.
// Then it waits to be killed, as a ping without a count would go on. No network at all.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* target = argc > 1 ? argv[argc - 1] : "192.0.2.1";
    const long requests = std::atol(std::getenv("SOAK_REQUESTS") ? std::getenv("SOAK_REQUESTS") : "604800");
    const long lossEvery = std::atol(std::getenv("SOAK_LOSS_EVERY") ? std::getenv("SOAK_LOSS_EVERY") : "97");
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::printf("PING %s (%s) 56(84) bytes of data.\n", target, target);
    for (long sequence = 1; sequence <= requests; ++sequence) {
        if (lossEvery > 0 && sequence % lossEvery == 0) {
            std::printf("no answer yet for icmp_seq=%ld\n", sequence);
            continue;
        }
        // Round trips that wander between 1 and 40 ms.
        const double ms = 1.0 + double((sequence * 7919) % 3900) / 100.0;
        std::printf("64 bytes from %s: icmp_seq=%ld ttl=64 time=%.3f ms\n", target, sequence, ms);
    }
    std::fflush(stdout);
    for (;;)
        ::pause();
}
