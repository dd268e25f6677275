// The aimed-shot dialog's table of where each hit location lies on a body
// picture ("gui/target/<type>.txt"): the bytes parsed as dictionary text,
// then read as the dialog reads them. Every point it keeps lies on the
// picture.
#include "fuzz/support/fuzz_driver.h"
#include "play/gui/wtarget.h"
#include "morvane/string/dictionary.h"
#include "tools/gui_data.h"

namespace fuzz_target_markers {

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return;
    QuietWarnings quiet;
    Dictionary table;
    table.parse(reinterpret_cast<const char*>(data), uint32_t(size), "fuzz");
    const Size picture{gui_data::targetSize.width, gui_data::targetSize.height};
    const auto markers = WTarget::markersOf(table, picture, String("fuzz"));
    FUZZ_CHECK(!markers[0].has_value());
    for (const auto& m : markers)
        if (m) FUZZ_CHECK(m->x >= 0 && m->y >= 0 && m->x < picture.width && m->y < picture.height);
}

std::vector<std::string> seeds() {
    return {gui_data::targetMarkerText("Humanoid"), gui_data::targetMarkerText("Cockroach"),
            "{1} = {10 20}\n{2} = {10}\n{3} = {a b}\n{4} = {10 20 30}\n{5} = {-1 5}\n",
            "{6} = {384 5}\n{7} = { 383  229 }\n{8} = {99999999999 1}\n{0} = {1 1}\n{9} = {2 2}",
            "{1} = {4294967296 4294967296}", "{1} = {"};
}

}  // namespace fuzz_target_markers
