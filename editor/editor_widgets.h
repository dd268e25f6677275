#pragma once
// Small pieces the editor's and the inspection windows share: a check box
// whose caption keeps clear of its tick, a caption beside a control, and a
// row's text fitted to its list.
#include <cstdint>
#include <functional>

#include "morvane/string/string.h"

class Callback;
class Font;
class WCheckBox;
class WListBox;
class WText;
class WWindow;
struct Rect;

namespace editor_widgets {

// The engine's check box centres its caption over the whole box, under the
// tick: here the caption is centred in the room right of the tick.
WCheckBox* checkBox(WWindow* parent, const Rect& rect, const Callback& onChange, const String& caption, bool checked);

// A caption ending flush left of a control at the same height: "Name:".
WText* captionBefore(WWindow* parent, const Rect& control, int32_t width, const String& caption);

// A row's text in the width: compose(name) when it fits in the font, else
// the name cut at its end with "..." and composed again, so what the row
// adds around the name (a mark, a count, "(has run)") stays whole.
String fitted(Font* font, int32_t width, const String& name, const std::function<String(const String&)>& compose);
// The width a list box's rows have for their text: the box less its bar
// and the row's margins.
int32_t rowTextWidth(const WListBox* list);

}  // namespace editor_widgets
