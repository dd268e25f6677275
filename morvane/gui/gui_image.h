#pragma once
// The widgets' artwork comes from the picture cache by name, path without
// extension; a widget holds one reference to each image it shows.
#include "morvane/core/refcount.h"
#include "morvane/image/image_zar.h"
#include "morvane/string/string.h"

// The cached image of that name with a reference for the caller; none for
// an empty name or one that does not load.
RefPtr<ImageZAR> cachedGuiImage(const String& name);
