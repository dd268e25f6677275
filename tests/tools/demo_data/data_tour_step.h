#pragma once
// One line of the data tour: a name (the step every miss is reported
// under) and what it runs with the set mounted.
#include <functional>
#include <string>

namespace data_tour {

struct Step {
    std::string name;
    std::function<void()> run;
};

}  // namespace data_tour
