#pragma once
// The layout check over the tour's screens. After each drawing of a screen
// every visible window of the tree is drawn once more on its own into a
// recording context, so each text it draws is known with its font, pen
// position and colour, unclipped. Each text is measured with the font's own
// width and height and must lie inside its window and inside every ancestor;
// it must not be a table key, a data name or a path; it must not lie over
// another window's text (a later sibling's, or the same text drawn twice);
// and body text must stand out from what is drawn under it (4.5:1, the WCAG
// ratio; 3:1 for large text). The pictures each window draws are recorded
// too: a text's pixels may not fall on the opaque pixels of another
// widget's picture (a backdrop that spans the whole dialog and the windows'
// own ancestors' pictures are the ground texts stand on) nor on the item
// picture of its own widget, unless the widget puts that text there by
// design (then only its contrast is measured); a picture's opaque pixels
// stay inside its window, and an item picture inside the box its widget's
// layout gives it; a label over the map view crosses no other actor's
// picture. A fault names the screen (the chain of window classes from the
// top), the widget, the text and both rectangles.
#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "morvane/core/rect.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wtext.h"
#include "morvane/gui/wwindow.h"
#include "editor/wtoolbar.h"
#include "model/entity/entity.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wiibase.h"
#include "play/gui/wiihand.h"
#include "play/gui/wtext_box.h"
#include "model/world/world.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/map_renderer.h"
#include "morvane/image/image.h"
#include "morvane/image/image_32.h"

namespace layout_check {

inline std::string className(const void* object, const std::type_info& type) {
    (void)object;
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}
inline std::string className(const WWindow& w) { return className(&w, typeid(w)); }

inline std::string describeRect(const Rect& r) {
    std::ostringstream s;
    s << "[" << r.left << "," << r.top << " - " << r.right << "," << r.bottom << "]";
    return s.str();
}

// One text as a window drew it: screen coordinates, the font's box.
struct Run {
    WWindow* window = nullptr;
    Font* font = nullptr;
    Vec3 color;
    Rect box;
    std::string text;
};

// One picture as a window drew it: the screen rectangle it covers and
// where the image's (0, 0) lies. Valid only while the screen is inspected.
struct Picture {
    WWindow* window = nullptr;
    Image* image = nullptr;
    Rect box;
    Point origin;
};

// Records every text and picture drawn through it (and its clones and
// children) and draws nothing.
class RecordingContext : public DrawContext {
public:
    RecordingContext(Image* image, const RectList& clipList, const Point& origin, std::vector<Run>* runs,
                     std::vector<Picture>* pictures, WWindow* owner)
        : DrawContext(image, clipList, origin), runs_(runs), pictures_(pictures), owner_(owner) {}

    void drawText(const Point& at, Font* font, const String& text, const Rect*) override {
        if (!font) return;
        std::string s(text.c_str());
        const size_t first = s.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return;
        const size_t last = s.find_last_not_of(" \t\r\n");
        Size lead{0, 0}, body{0, 0};
        font->textSize(&lead, String(s.substr(0, first).c_str()));
        s = s.substr(first, last + 1 - first);
        font->textSize(&body, String(s.c_str()));
        const Point p = toImage(at);
        const int32_t x = p.x + (first ? lead.width : 0);
        runs_->push_back({owner_, font, font->getColor(), Rect{x, p.y, x + body.width, p.y + font->height()}, s});
    }
    DrawContext* clone() override { return new RecordingContext(*this); }
    DrawContext* child(const Point& offset) override {
        std::unique_ptr<DrawContext> moved(DrawContext::child(offset));
        auto* c = new RecordingContext(*this);
        c->DrawContext::assign(*moved);
        return c;
    }
    void copyFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect*) override {
        picture(source, at, sourceRect);
    }
    void ditherFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect*) override {
        picture(source, at, sourceRect);
    }
    // Lines, fills and tiled grounds are not recorded.
    void putPixel(const Point&, const Color&, const Rect*) override {}
    void line(const Point&, const Point&, const Color&, const Rect*) override {}
    void ellipse(const Rect&, const Color&, bool, const Rect*) override {}
    void roundRect(const Rect&, Size, const Color&, bool, const Rect*, bool) override {}
    void rect(const Rect&, const Color&, bool, const Rect*) override {}
    void tile(Image*, const Rect&) override {}

private:
    void picture(Image* source, const Point& at, const Rect* sourceRect) {
        if (!source || source->width() <= 0 || source->height() <= 0) return;
        const Rect whole{0, 0, source->width(), source->height()};
        const Rect part = sourceRect ? sourceRect->intersection(whole) : whole;
        if (part.isEmpty()) return;
        const Point p = toImage(at);
        pictures_->push_back({owner_, source, Rect{p.x, p.y, p.x + part.width(), p.y + part.height()},
                              Point{p.x - part.left, p.y - part.top}});
    }

    std::vector<Run>* runs_;
    std::vector<Picture>* pictures_;
    WWindow* owner_;
};

// fit, name, overlap, contrast: the texts; picture: a text on a picture;
// spill: a picture out of its window or box; mapLabel: a label over the map
// across another actor.
enum class Kind { fit, name, overlap, contrast, picture, spill, mapLabel };

struct Fault {
    std::string screen;  // the step and the window classes from the top
    std::string widget;  // class, name and screen rectangle
    std::string text;
    Rect box;
    std::string what;
    Kind kind = Kind::fit;
    bool operator==(const Fault& o) const {
        return screen == o.screen && widget == o.widget && text == o.text && what == o.what;
    }
};

inline std::string describe(const std::vector<Fault>& faults) {
    std::ostringstream s;
    for (const Fault& f : faults)
        s << "  " << f.screen << "\n    widget " << f.widget << ": text \"" << f.text << "\" at " << describeRect(f.box)
          << " " << f.what << "\n";
    return s.str();
}

// A screen the check lets pass, and why (its mending is elsewhere).
struct Exemption {
    const char* screen;  // a window class in the screen's chain, or the start of the step's name
    const char* reason;
    std::vector<Kind> kinds = {};  // the faults let pass; empty: every kind
};

// A text a widget's layout puts on its own item picture: it is measured
// for contrast against the picture, not refused.
struct OnPictureByDesign {
    const char* widget;               // the widget's class
    std::function<std::string()> text;  // the text so placed
    const char* reason;
};
inline const std::vector<OnPictureByDesign>& onPictureByDesign() {
    static const std::vector<OnPictureByDesign> list = {
        {"WIIHand", [] { return std::string(language.statNames.Find(String("desc_noammo")).c_str()); },
         "a hand's \"no ammunition\" is centred across the gun, on its own dark plate"},
    };
    return list;
}

// Widgets whose pictures are the ground of other widgets' texts by design:
// those texts are measured for contrast against them, not refused.
struct GroundByDesign {
    const char* widget;  // the picture's widget's class
    const char* reason;
};
inline const std::vector<GroundByDesign>& groundsByDesign() {
    static const std::vector<GroundByDesign> list = {
        {"WTabGroup", "a tab row's labels stand on their tabs"},
    };
    return list;
}

// The screens whose faults the check lets pass, each with its reason.
inline const std::vector<Exemption>& exemptions() {
    static const std::vector<Exemption> list = {
        // As their screens' descriptions have them.
        {"WSquadSetup", "lists its member files by name, as the squad screen's description says", {Kind::name}},
        {"(anonymous namespace)::WInertButton", "a button without an action, greyed as inactive controls are", {Kind::contrast}},
        // The developer profile's rows keep their text colour over the twelve bar colours.
        {"WActorProfile", "developer actor profile: the rows' text over their bar colours", {Kind::contrast}},
        // The map view is a window onto the world: what lies past its
        // edges is cut there as the view scrolls.
        {"WGameWorld", "the map's pictures are cut at the view's edges", {Kind::spill}},
        // Engine and developer windows, not the player's.
        {"WColorPicker", "the editor's colour dialog: the hue notch at the bar's top row reaches a pixel above",
         {Kind::spill}},
        {"WSquadWindow", "developer roster: its slot buttons show the big face in a smaller slot", {Kind::spill}},
    };
    return list;
}

// WCAG relative luminance of a colour of 0..1 channels.
inline double luminance(double r, double g, double b) {
    auto lin = [](double c) {
        c = std::clamp(c, 0.0, 1.0);
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
inline double contrast(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

// True for a text that shows the player a name of the data rather than a
// text: a path, a file name, a table key ("short_", "demoMenu_tut2b"), an
// entity's data name ("sentry2") or a camel-cased identifier.
inline bool looksInternal(const std::string& text, std::string* why) {
    auto say = [why](const std::string& w) {
        if (why) *why = w;
        return true;
    };
    if (text.find("/c:/") != std::string::npos) return say("a user-folder path");
    static const char* const extensions[] = {".sav", ".mis", ".ent", ".spr", ".zar", ".tga", ".cfg", ".til",
                                             ".wav", ".cam", ".bik", ".txt", ".jpg", ".png"};
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        while (!word.empty() && std::string("\"'([{<,.;:!?)]}>").find(word.back()) != std::string::npos)
            word.pop_back();
        while (!word.empty() && std::string("\"'([{<").find(word.front()) != std::string::npos) word.erase(0, 1);
        if (word.empty()) continue;
        for (const char* e : extensions) {
            const std::string ext(e);
            if (word.size() > ext.size() && word.compare(word.size() - ext.size(), ext.size(), ext) == 0)
                return say("a file name \"" + word + "\"");
        }
        if (word.find('_') != std::string::npos) return say("a key \"" + word + "\"");
        // A path: two slashes between letters ("gui/back/vizpad"; not
        // "8/8" nor "Minimap/Text").
        int32_t slashes = 0;
        for (size_t k = 1; k + 1 < word.size(); ++k)
            slashes += word[k] == '/' && std::isalnum(uint8_t(word[k - 1])) && std::isalnum(uint8_t(word[k + 1]));
        if (slashes >= 2) return say("a path \"" + word + "\"");
        // lower-case letters then digits: a data name ("sentry2").
        size_t i = 0;
        while (i < word.size() && std::islower(uint8_t(word[i]))) ++i;
        size_t j = i;
        while (j < word.size() && std::isdigit(uint8_t(word[j]))) ++j;
        if (i >= 2 && j > i && j == word.size()) return say("a data name \"" + word + "\"");
        // lowerCamel: a key or a code name ("healthStatus", "demoMenu").
        if (i >= 2 && i < word.size() && std::isupper(uint8_t(word[i]))) {
            size_t k = i;
            while (k < word.size() && std::isalnum(uint8_t(word[k]))) ++k;
            if (k == word.size()) return say("a key \"" + word + "\"");
        }
    }
    return false;
}

class Probe {
public:
    // The step the next screens belong to.
    std::string step;
    // Off for the editor's and developer's windows, which show data names
    // by design.
    bool playerFacing = true;
    bool checkContrast = true;

    // Checks the tree under `root` as drawn into `drawn` (null: no contrast
    // check), with the root's rectangle the screen.
    void inspect(WWindow& root, Image* drawn) {
        runs_.clear();
        pictures_.clear();
        order_.clear();
        root_ = &root;
        scratch_ = RefPtr<Image32>(Image32::create(std::max(1, root.width()), std::max(1, root.height())));
        for (WWindow* c = root.firstChild(); c; c = c->nextSibling())
            if (c->isVisible()) record(*c);
        mergeRuns();
        std::vector<Run> shown;
        std::vector<bool> whole;
        for (const Run& r : runs_) {
            const WWindow* by = nullptr;
            bool partly = false;
            if (covered(r, &by, &partly)) continue;
            shown.push_back(r);
            whole.push_back(!partly);
            if (by) fault(r, "is partly covered by " + widgetOf(*by), Kind::overlap);
        }
        runs_ = std::move(shown);
        // A text partly under a later window shows that window's pixels in
        // its box: its contrast is not measured.
        for (size_t i = 0; i < runs_.size(); ++i) checkRun(root, runs_[i], whole[i] ? drawn : nullptr);
        checkOverlaps();
        checkPictures();
        checkMapLabels();
        pictures_.clear();
    }

    const std::vector<Fault>& faults() const { return faults_; }
    // The faults of the kinds asked for on screens not exempted.
    std::vector<Fault> unexempted(std::vector<Kind> kinds = {Kind::fit, Kind::name, Kind::overlap, Kind::contrast,
                                                             Kind::picture, Kind::spill, Kind::mapLabel}) const {
        std::vector<Fault> out;
        for (const Fault& f : faults_) {
            if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end()) continue;
            bool exempt = false;
            for (const Exemption& e : exemptions())
                exempt = exempt || (names(f, e.screen) && (e.kinds.empty() || std::find(e.kinds.begin(), e.kinds.end(),
                                                                                        f.kind) != e.kinds.end()));
            if (!exempt) out.push_back(f);
        }
        return out;
    }

private:
    // Whether the fault's step starts with the name, or a window class of
    // its chain or the widget's class is the name.
    static bool names(const Fault& f, const std::string& name) {
        if (f.screen.rfind(name, 0) == 0) return true;
        const std::string classes = " " + f.screen.substr(f.screen.find(": ") + 2) + f.widget;
        for (size_t at = classes.find(" " + name); at != std::string::npos; at = classes.find(" " + name, at + 1)) {
            const size_t end = at + 1 + name.size();
            if (end == classes.size() || classes[end] == ' ') return true;
        }
        return false;
    }

    static Rect screenRect(const WWindow& w) {
        const Point p = w.getScreenPosition();
        return Rect{p.x, p.y, p.x + w.width(), p.y + w.height()};
    }

    // Whether a later opaque sibling of the window or of one of its
    // ancestors hides all of it.
    static bool hidden(const WWindow& w) {
        const Rect mine = screenRect(w);
        for (const WWindow* a = &w; a->parent(); a = a->parent())
            for (const WWindow* s = a->nextSibling(); s; s = s->nextSibling())
                if (s->isVisible() && !const_cast<WWindow*>(s)->isTransparent() && screenRect(*s).covers(mine))
                    return true;
        return false;
    }

    // The part of the window its ancestors let show.
    Rect visibleRect(const WWindow& w) const {
        Rect r = screenRect(w);
        for (const WWindow* a = w.parent(); a && a != root_; a = a->parent()) r = r.intersection(screenRect(*a));
        return r.intersection(Rect{0, 0, root_->width(), root_->height()});
    }

    static bool isAncestor(const WWindow* a, const WWindow* w) {
        for (const WWindow* p = w->parent(); p; p = p->parent())
            if (p == a) return true;
        return false;
    }

    // Whether the windows drawn after the text's own (later siblings of it
    // or of an ancestor, and its own opaque children) hide all of it: the
    // screen's drawing leaves them out of its clip.
    bool covered(const Run& r, const WWindow** by, bool* partly) const {
        auto mine = std::find(order_.begin(), order_.end(), r.window);
        RectList left;
        left.add(r.box);
        *by = nullptr;
        *partly = false;
        for (auto it = mine + 1; it != order_.end() && !left.isEmpty(); ++it) {
            const WWindow* w = *it;
            if (const_cast<WWindow*>(w)->isTransparent() || isAncestor(w, r.window)) continue;
            const Rect v = visibleRect(*w);
            if (!left.intersects(v)) continue;
            *partly = true;
            if (!*by && related(w, r.window)) *by = w;
            left.subtract(v);
        }
        return left.isEmpty();
    }

    void record(WWindow& w) {
        if (visibleRect(w).isEmpty()) return;
        order_.push_back(&w);
        if (!hidden(w)) {
            const Rect r = screenRect(w);
            RectList all;
            all.add(Rect{-4096, -4096, 8192, 8192});
            RecordingContext dc(scratch_.get(), all, Point{r.left, r.top}, &runs_, &pictures_, &w);
            w.draw(dc);
        }
        for (WWindow* c = w.firstChild(); c; c = c->nextSibling())
            if (c->isVisible()) record(*c);
    }

    // Glyph-at-a-time texts (the formatter's) joined into words and lines.
    void mergeRuns() {
        std::vector<Run> out;
        for (Run& r : runs_) {
            if (!out.empty()) {
                Run& p = out.back();
                Size space{0, 0};
                p.font->charSize(&space, ' ');
                const int32_t gap = r.box.left - p.box.right;
                if (p.window == r.window && p.font == r.font && p.box.top == r.box.top && gap >= 0 &&
                    gap <= 2 * std::max(space.width, 1)) {
                    p.text += (gap > space.width / 2 ? " " : "") + r.text;
                    p.box.right = r.box.right;
                    continue;
                }
            }
            out.push_back(r);
        }
        runs_ = std::move(out);
    }

    std::string screenOf(const WWindow& w) const {
        std::string chain;
        std::vector<const WWindow*> up;
        for (const WWindow* a = w.parent(); a && a->parent(); a = a->parent()) up.push_back(a);
        for (auto it = up.rbegin(); it != up.rend(); ++it) chain += className(**it) + " > ";
        return step + ": " + chain;
    }
    static std::string widgetOf(const WWindow& w) {
        std::string s = className(w);
        if (!w.name.isEmpty()) s += " \"" + std::string(w.name.c_str()) + "\"";
        return s + " " + describeRect(screenRect(w));
    }

    static bool scrolls(const WWindow& w) {
        return dynamic_cast<const WListBox*>(&w) || dynamic_cast<const WToolScroll*>(&w);
    }

    // Windows of one dialog: one of them, or the parent of one of them, is
    // the nearest window above both, and that window is not the screen or
    // one of its children. Texts of dialogs stacked over each other are not
    // compared.
    // The screen's own children (the window of play's dialogs, the menus'
    // screens) are dialogs apart.
    static bool related(const WWindow* a, const WWindow* b) {
        const WWindow* common = a;
        while (common && common != b && !isAncestor(common, b)) common = common->parent();
        int32_t depth = 0;
        for (const WWindow* p = common; p && p->parent(); p = p->parent()) ++depth;
        return depth >= 2 && (common == a || common == b || common == a->parent() || common == b->parent());
    }

    void fault(const Run& r, const std::string& what, Kind kind) {
        Fault f{screenOf(*r.window), widgetOf(*r.window), r.text, r.box, what, kind};
        if (std::find(faults_.begin(), faults_.end(), f) == faults_.end()) faults_.push_back(f);
    }

    void checkRun(WWindow& root, const Run& r, Image* drawn) {
        const WWindow& w = *r.window;
        // A text list or log box taller than its window scrolls: its first
        // and last lines may show in part, as a list's rows do.
        Rect room = screenRect(w);
        const auto* list = dynamic_cast<const WTextList*>(&w);
        const auto* box = dynamic_cast<const WTextBox*>(&w);
        if ((list && list->format()->totalHeight > list->height()) ||
            (box && int32_t(box->lines().size()) * box->lineHeight() > box->height())) {
            room.top = std::min(room.top, r.box.top);
            room.bottom = std::max(room.bottom, r.box.bottom);
        }
        if (!room.covers(r.box)) {
            fault(r, "runs out of its widget", Kind::fit);
        } else {
            for (const WWindow* a = w.parent(); a; a = a->parent()) {
                const Rect ar = a == &root ? Rect{0, 0, root.width(), root.height()} : screenRect(*a);
                // A scrolled list or tool bar cuts its rows at its edges
                // (and keeps them from the windows above it).
                if (scrolls(*a)) break;
                if (!ar.covers(r.box)) {
                    fault(r, "runs out of its parent " + className(*a) + " " + describeRect(ar), Kind::fit);
                    break;
                }
            }
        }
        std::string why;
        if (playerFacing && looksInternal(r.text, &why)) fault(r, "shows " + why, Kind::name);
        if (drawn && checkContrast) checkContrastOf(r, drawn);
    }

    // The text's colour against the pixels of its box that the text itself
    // does not cover, taken as their mean luminance. A font that draws a
    // dark ring round its ink (the outlined console font of the lines over
    // the map) carries its own background: the text is measured against
    // what the screen shows under the ring.
    void checkContrastOf(const Run& r, Image* drawn) {
        // What the screen shows of it: inside its window and the picture.
        const Rect box = r.box.intersection(visibleRect(*r.window)).intersection(Rect{0, 0, drawn->width(), drawn->height()});
        if (box.isEmpty()) return;
        // The glyphs' own pixels: the text drawn alone on a blank picture.
        RefPtr<Image32> mask(Image32::create(box.width(), box.height()));
        const Vec3 ink = r.font->getColor();
        r.font->setColor(Vec3{1.0f, 1.0f, 1.0f});
        mask->drawText(Point{r.box.left - box.left, r.box.top - box.top}, r.font, String(r.text.c_str()), nullptr);
        r.font->setColor(ink);
        double sum = 0, ringSum = 0;
        int32_t n = 0, glyph = 0, ring = 0;
        for (int32_t y = 0; y < box.height(); ++y)
            for (int32_t x = 0; x < box.width(); ++x) {
                const Color m = mask->pixelAt(Point{x, y});
                const Color c = drawn->pixelAt(Point{box.left + x, box.top + y});
                const double l = luminance(c.r / 255.0, c.g / 255.0, c.b / 255.0);
                if (m.a > 128 && std::max({m.r, m.g, m.b}) < 32) {
                    ringSum += l;
                    ++ring;
                } else if (m.r || m.g || m.b || m.a) {
                    ++glyph;
                } else {
                    sum += l;
                    ++n;
                }
            }
        // A ring round every glyph: about as many pixels as the ink.
        const bool ringed = glyph > 0 && ring * 2 >= glyph;
        if (ringed) {
            sum = ringSum;
            n = ring;
        }
        if (n == 0) return;
        const double ratio = contrast(luminance(r.color.x, r.color.y, r.color.z), sum / n);
        const double need = r.font->height() >= 24 ? 3.0 : 4.5;
        if (ratio < need) {
            std::ostringstream s;
            s.precision(2);
            s << "has a contrast of " << ratio << ":1 with its background, under " << need << ":1";
            fault(r, s.str(), Kind::contrast);
        }
    }

    // Two texts at one place: the same text drawn twice, or one window's
    // text over another's.
    void checkOverlaps() {
        for (size_t i = 0; i < runs_.size(); ++i)
            for (size_t j = i + 1; j < runs_.size(); ++j) {
                const Run& a = runs_[i];
                const Run& b = runs_[j];
                if (!related(a.window, b.window)) continue;
                // Two texts of one widget on one line with no room between:
                // they read as one word ("Explosive0/0%").
                if (a.window == b.window && a.box.top == b.box.top && a.text != b.text &&
                    b.box.left < a.box.right + 3 && a.box.left < b.box.right + 3) {
                    fault(b, "runs into \"" + a.text + "\" at " + describeRect(a.box), Kind::overlap);
                    continue;
                }
                const Rect both = a.box.intersection(b.box);
                if (both.isEmpty()) continue;
                // A pixel or two where line boxes touch is not an overlap.
                if (both.height() < 3 || both.width() < 3) continue;
                if (a.text == b.text)
                    fault(b, "is drawn twice (also by " + widgetOf(*a.window) + " at " + describeRect(a.box) + ")", Kind::overlap);
                else
                    fault(b, "lies over \"" + a.text + "\" of " + widgetOf(*a.window) + " at " + describeRect(a.box), Kind::overlap);
            }
    }

    // The opaque pixels of the picture inside the area (screen pixels):
    // their count, and their bounding box in `hit`.
    static int32_t opaqueIn(const Picture& p, const Rect& area, Rect* hit) {
        const Rect a = area.intersection(p.box);
        int32_t n = 0;
        Rect box{0, 0, 0, 0};
        for (int32_t y = a.top; y < a.bottom; ++y)
            for (int32_t x = a.left; x < a.right; ++x) {
                Color c{};
                p.image->readPixel(&c, Point{x - p.origin.x, y - p.origin.y});
                if (c.a < 64) continue;
                box = n == 0 ? Rect{x, y, x + 1, y + 1}
                             : Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                    std::max(box.bottom, y + 1)};
                ++n;
            }
        if (hit) *hit = box;
        return n;
    }

    // The nearest window above both (or one of them).
    static const WWindow* commonAncestor(const WWindow* a, const WWindow* b) {
        const WWindow* c = a;
        while (c && c != b && !isAncestor(c, b)) c = c->parent();
        return c;
    }

    // The item widget's own picture: drawn inside the frame it last drew.
    static bool isItemPicture(const Picture& p) {
        const auto* item = dynamic_cast<const WIIBase*>(p.window);
        if (!item || item->pictureRect().isEmpty()) return false;
        const Point at = item->getScreenPosition();
        return item->pictureRect().offsetBy(at.x, at.y).covers(p.box);
    }

    // As related(), but a dialog that is itself one of the screen's
    // children counts too (the tour opens some dialogs on the screen that
    // play opens on its window); the window of play's own children are
    // dialogs apart.
    bool inOneDialog(const WWindow* a, const WWindow* b) const {
        if (related(a, b)) return true;
        const WWindow* c = commonAncestor(a, b);
        if (!c || c == root_ || c->parent() != root_ || dynamic_cast<const WGameMain*>(c)) return false;
        return c == a || c == b || c == a->parent() || c == b->parent();
    }

    static bool groundByDesign(const WWindow& w) {
        const std::string cls = className(w);
        for (const GroundByDesign& g : groundsByDesign())
            if (cls == g.widget) return true;
        return false;
    }

    // Whether an opaque window drawn after the picture's widget, the
    // text's own or one of its ancestors, hides the area.
    bool hiddenUnder(const WWindow& pictured, const WWindow& text, const Rect& area) const {
        auto at = [this](const WWindow* x) { return std::find(order_.begin(), order_.end(), x) - order_.begin(); };
        for (const WWindow* a = &text; a && a != root_; a = a->parent()) {
            if (isAncestor(a, &pictured) || a == &pictured) break;
            if (!const_cast<WWindow*>(a)->isTransparent() && at(a) > at(&pictured) && screenRect(*a).covers(area))
                return true;
        }
        return false;
    }

    static bool byDesign(const Run& r) {
        const std::string cls = className(*r.window);
        for (const OnPictureByDesign& d : onPictureByDesign())
            if (cls == d.widget && r.text == d.text()) return true;
        return false;
    }

    void pictureFault(const Picture& p, const Rect& box, const std::string& what) {
        Fault f{screenOf(*p.window), widgetOf(*p.window), "", box, what, Kind::spill};
        if (std::find(faults_.begin(), faults_.end(), f) == faults_.end()) faults_.push_back(f);
    }

    void checkPictures() {
        for (const Picture& p : pictures_) {
            const WWindow& w = *p.window;
            // Its opaque pixels inside its window, and an item picture
            // inside the box its widget gives it.
            const Rect frame = screenRect(w);
            Rect room = frame;
            const bool item = isItemPicture(p);
            if (item) {
                const auto& widget = static_cast<const WIIBase&>(w);
                room = widget.pictureBox().offsetBy(frame.left, frame.top);
            }
            if (!room.covers(p.box)) {
                Rect all{0, 0, 0, 0};
                if (opaqueIn(p, p.box, &all) > 0 && !room.covers(all))
                    pictureFault(p, all,
                                 std::string(item ? "item picture runs out of its box " : "picture runs out of its widget ") +
                                     describeRect(room));
            }
        }
        for (const Run& r : runs_) {
            for (const Picture& p : pictures_) {
                if (!p.box.overlaps(r.box)) continue;
                const WWindow* w = p.window;
                if (w == r.window) {
                    // Its own item picture.
                    if (!isItemPicture(p) || byDesign(r)) continue;
                } else {
                    // The ground it stands on: its ancestors' pictures, or a
                    // backdrop spanning the window both belong to.
                    if (isAncestor(w, r.window) || !inOneDialog(w, r.window)) continue;
                    const WWindow* common = commonAncestor(w, r.window);
                    if (common && p.box.covers(screenRect(*common).intersection(visibleRect(*r.window)))) continue;
                    if (isAncestor(r.window, w) && !isItemPicture(p)) continue;
                }
                if (w != r.window && groundByDesign(*w)) continue;
                Rect hit{0, 0, 0, 0};
                if (opaqueIn(p, r.box, &hit) < 2) continue;
                if (w != r.window && hiddenUnder(*w, *r.window, hit)) continue;
                fault(r, "lies on the picture of " + widgetOf(*w) + " at " + describeRect(p.box) + " (its pixels at " +
                             describeRect(hit) + ")",
                      Kind::picture);
            }
        }
    }

    // A label over the map view (the name and chance lines) crosses no
    // actor's picture but the hovered one's.
    void checkMapLabels() {
        if (!theWorld) return;
        Render* render = theWorld->map.render();
        if (!render) return;
        for (const Run& r : runs_) {
            const WGameWorld* view = nullptr;
            for (const WWindow* a = r.window->parent(); a && !view; a = a->parent()) view = dynamic_cast<const WGameWorld*>(a);
            if (!view) continue;
            const Point at = view->getScreenPosition();
            const Point off = render->viewOffset();
            for (const EntitySlot& slot : theWorld->entityTable) {
                Entity* e = slot.entity;
                if (!e || e == theWorld->nullEntity || !e->isActor() || e->selfHandle == view->hoveredEntity()) continue;
                if (!e->renderInfo || e->renderInfo->skip) continue;
                const Rect pic = e->renderInfo->screenRect.offsetBy(off.x + at.x, off.y + at.y);
                const Rect both = pic.intersection(r.box);
                int32_t n = 0;
                for (int32_t y = both.top; y < both.bottom; ++y)
                    for (int32_t x = both.left; x < both.right; ++x)
                        n += e->pickTest(render, Point{x - pic.left, y - pic.top}) > MapRenderer::pickAlpha;
                if (n < 2) continue;
                std::ostringstream what;
                what << "crosses the picture of another actor (" << e->getDisplayName().c_str() << ") at "
                     << describeRect(pic);
                fault(r, what.str(), Kind::mapLabel);
            }
        }
    }

    std::vector<Run> runs_;
    std::vector<Picture> pictures_;
    std::vector<WWindow*> order_;  // the visible windows in drawing order
    WWindow* root_ = nullptr;
    std::vector<Fault> faults_;
    RefPtr<Image32> scratch_;
};

}  // namespace layout_check
