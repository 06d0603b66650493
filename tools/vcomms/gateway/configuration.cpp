/*
 * Runs a list of queries and passes each outcome on, either to standard output or into the report
 * under the query's key. Outcomes match queries by index, and the waiter is local, so its
 * callbacks are removed on return.
 */
#include "gateway/configuration.h"

#include <iostream>

namespace vcomms {

std::vector<std::string> ShowConfiguration(int32_t handle, const std::vector<Query>& queries,
                                           bool json, Value& report) {
  ReplyWaiter waiter(handle);
  const std::vector<QueryOutcome> outcomes = RunQueries(handle, queries, waiter);
  std::vector<std::string> failed;
  for (size_t i = 0; i < queries.size(); ++i) {
    if (json) {
      report[queries[i].key] = OutcomeValue(queries[i], outcomes[i]);
    } else {
      std::cout << '\n' << OutcomeText(queries[i], outcomes[i]);
    }
    if (outcomes[i].status != QueryOutcome::Status::kReplied) failed.push_back(queries[i].command);
  }
  std::cout.flush();
  return failed;
}

}  // namespace vcomms
