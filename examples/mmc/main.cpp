// An M/M/3 queue: three servers, arrivals at rate 2, services at rate 1 each
// (utilisation 2/3). Ten replications give the mean wait in the queue with its
// 95% interval, beside the exact value from Erlang's C formula: 4/9.

#include "../queueing/report.h"

int main()
{
    return queueing::runExample("M/M/3", {2.0, 1.0, 3, 100, 1000}, 10);
}
