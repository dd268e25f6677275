// The "texts" family: the locale's tables from the English sources.
#include "tools/demo_data/families.h"

namespace demo_data {

void textJobs(std::vector<Job>&) {}

}  // namespace demo_data
