// This executable's tests run with the front end's hooks installed.
#include "support/front_hooks.h"
