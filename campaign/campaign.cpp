/*
 * Defines the global campaign and finds a random force by linear scan, comparing length and every
 * byte of the name.
 */
#include "campaign/campaign.h"

#include <string_view>

Campaign campaign;

int32_t Campaign::findRandomTable(const String& name) const {
    for (size_t i = 0; i < randomForces.size(); ++i)
        if (std::string_view(randomForces[i].name.c_str(), randomForces[i].name.length()) ==
            std::string_view(name.c_str(), name.length()))
            return int32_t(i);
    return -1;
}
