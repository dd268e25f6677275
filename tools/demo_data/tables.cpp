// The "tables" family: the AI table and the race table.
#include "tools/demo_data/families.h"

namespace demo_data {

void tableJobs(std::vector<Job>&) {}

}  // namespace demo_data
