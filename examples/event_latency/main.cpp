// Event latency: a cable carries messages from a sender to a receiver, each
// arriving a fixed delay after it was sent. The sender sends one every 5
// units of time; the receiver takes them in the order sent and reports how
// late each arrived. Every process is a lambda started by the simulation,
// which owns it: the delivery of each message is a short process of its
// own, gone as soon as it has delivered.

#include <simulation/simulation.h>

#include <cstdio>

namespace {

constexpr double cableDelay = 10;
constexpr double sendEvery = 5;
constexpr double runLength = 100;

struct Message {
    double sentAt;
    int number;
};

} // namespace

int main()
{
    return sim::runSimulation([](sim::Simulation& block) {
        sim::Store<Message> cable(sim::Store<Message>::unlimited, "cable");

        // The sender: each message enters the cable at once and comes out of
        // it cableDelay later.
        block.start([&](sim::Process& self) {
            for (int n = 1;; ++n) {
                const Message message{sim::time(), n};
                block.start([&cable, message](sim::Process& delivery) {
                    delivery.hold(cableDelay);
                    cable.put(message);
                });
                self.hold(sendEvery);
            }
        });

        // The receiver: takes each message as it comes out of the cable.
        block.start([&] {
            for (;;) {
                const Message message = *cable.get();
                std::printf("received message %2d at %5.1f, sent at %5.1f, latency %.1f\n", message.number,
                    sim::time(), message.sentAt, sim::time() - message.sentAt);
            }
        });

        block.hold(runLength);
        std::printf("%zu processes alive at the end: sender, receiver and the messages in the cable\n",
            block.ownedProcesses());
    });
}
