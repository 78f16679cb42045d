// An M/M/1 queue: one server, arrivals at rate 0.5, services at rate 1
// (utilisation 0.5). Ten replications give the mean wait in the queue with its
// 95% interval, beside the exact value rho / (mu - lambda) = 1.

#include "../queueing/report.h"

int main()
{
    return queueing::runExample("M/M/1", {0.5, 1.0, 1, 200, 2000}, 10);
}
