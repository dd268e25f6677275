// The wrist computer of the window of play over a real World and the root
// window: its pages and what it remembers between openings, the start of a
// mission, the objectives drawn on the mission map and picked by a press,
// and its pause.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wvizpad.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"
#include "platform/sound/sound_library.h"
#include "root_kit.h"
#include "support/deviceless_sound.h"
#include "tools/sound/sound_fixtures.h"

using root_test::RootTest;

namespace {

void writeVizpadArt() {
    static const bool written = [] {
        gui_data::writeArtworkStarting(gui_test::dataFolder().path(), {"gui/back/vizpad", "gui/misc/pmap/"});
        return true;
    }();
    (void)written;
}

// Colour is blue, green, red, alpha.
const Color mapColour{200, 0, 200, 255};

// A map picture of one colour, larger than the map area.
RefPtr<ImageZAR> solidMap(int32_t w, int32_t h) {
    RefPtr<Palette> palette(new Palette);
    palette->setColors({mapColour});
    RefPtr<Image8Pal> picture(Image8Pal::create(Size{w, h}, palette.get()));
    RefPtr<Image8Gray> alpha(Image8Gray::create(w, h));
    {
        PixelAccess a(picture.get()), b(alpha.get());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                picture->row(y)[x] = 0;
                alpha->at(x, y) = 255;
            }
    }
    return RefPtr<ImageZAR>(ImageZAR::create(picture.get(), alpha.get(), false));
}

// A drawing target that notes each image copied (with its palette's tint
// at that moment) and each text drawn (with its font's colour).
class RecordingContext : public DrawContext {
public:
    struct Copy {
        Image* image;
        Point at;
        Vec3 tint;
    };
    struct Text {
        std::string text;
        Point at;
        Vec3 colour;
        int32_t width;
    };
    RecordingContext(Image* target, const RectList& clip) : DrawContext(target, clip, Point{0, 0}) {}
    void copyFrom(Image* source, const Point& at, const Rect* sourceRect, const Rect* extra) override {
        auto* zar = dynamic_cast<ImageZAR*>(source);
        copies.push_back({source, at, zar && zar->palette() ? zar->palette()->tint() : Vec3{}});
        DrawContext::copyFrom(source, at, sourceRect, extra);
    }
    void drawText(const Point& at, Font* font, const String& text, const Rect* extra) override {
        Size size;
        if (font) font->textSize(&size, text);
        texts.push_back({text.c_str(), at, font ? font->getColor() : Vec3{}, size.width});
        DrawContext::drawText(at, font, text, extra);
    }
    const Copy* copyOf(Image* image) const {
        for (const Copy& c : copies)
            if (c.image == image) return &c;
        return nullptr;
    }
    std::vector<Copy> copies;
    std::vector<Text> texts;
};

// The pad drawn alone on a screen-sized image.
struct PadDrawing {
    explicit PadDrawing(WVizpad* pad) : memory(new MemoryDisplay(800, 600)) {
        RectList all;
        all.add(Rect{0, 0, 800, 600});
        context = std::make_unique<RecordingContext>(memory->screenImage(), all);
        pad->draw(*context);
    }
    Color at(int32_t x, int32_t y) const { return memory->screenImage()->pixelAt(Point{x, y}); }
    RefPtr<MemoryDisplay> memory;
    std::unique_ptr<RecordingContext> context;
};

bool sameColour(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class VizpadTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        writeVizpadArt();
        for (const char* key :
             {"vizpad_briefs", "vizpad_map", "vizpad_off", "vizpad_startMission", "vizpad_back", "vizpad_met",
              "vizpad_objectives", "vizpad_done", "vizpad_open", "vizpad_failed"})
            language.guiText.insert(String(key), String(key) + String("!"));
    }
    // Three briefings: the first of two paragraphs.
    void addBriefings() {
        world->addSpeechList(String("First"), String("One a."));
        world->addSpeechList(String("First"), String("One b."));
        world->addSpeechList(String("Second"), String("Two."));
        world->addSpeechList(String("Third"), String("Three."));
    }
    // Five objectives, the first two overlapping; the third is the current
    // one (state 1, order 1). Each has its mission text and title.
    void addObjectives() {
        struct Def {
            int32_t x, y;
            const char* name;
            int32_t kind, state, order;
        };
        const Def defs[] = {{100, 100, "objA", 2, 0, 0},
                            {125, 100, "objB", 1, 1, 2},
                            {300, 200, "objC", 0, 1, 1},
                            {505, 5, "objD", 1, 2, 0},
                            {20, 325, "objE", 2, 1, 0}};
        for (const Def& d : defs) {
            MinimapObjective o;
            o.x = d.x, o.y = d.y, o.name = String(d.name), o.kind = d.kind, o.active = d.state, o.order = d.order;
            world->objectives.push_back(o);
            world->speechTexts.insert(String(d.name), String("Text of ") + d.name);
            world->speechTexts.insert(String("title_") + d.name, String("Title ") + d.name);
        }
    }
    WVizpad* pad() const { return dynamic_cast<WVizpad*>(root->dialogs().vizpad); }
    WVizpad* openPad() {
        root->setMode(WGameMain::vizpadMode);
        frame();
        return pad();
    }
    void clickOn(WWindow* w) {
        const Point at = w->getScreenPosition();
        click(at.x + w->width() / 2, at.y + w->height() / 2);
        frame();
    }
    void clickItem(WVizpad* p, int32_t index) {
        WListItem* item = p->briefingList()->itemAt(index);
        ASSERT_NE(item, nullptr);
        clickOn(item);
    }
    // The briefs page shows the list: the list visible, the text and the
    // back button hidden.
    static void expectList(WVizpad* p, size_t items) {
        EXPECT_TRUE(p->briefingList()->isVisible());
        EXPECT_FALSE(p->briefingText()->isVisible());
        EXPECT_FALSE(p->backButton()->isVisible());
        EXPECT_EQ(p->briefingList()->items().size(), items);
        EXPECT_TRUE(WVizpad::state().listShown);
    }
    static void expectBriefing(WVizpad* p, int32_t index, const char* text) {
        EXPECT_FALSE(p->briefingList()->isVisible());
        EXPECT_TRUE(p->briefingText()->isVisible());
        EXPECT_TRUE(p->backButton()->isVisible());
        EXPECT_EQ(p->briefingList()->selectedIndex(), index);
        EXPECT_EQ(std::string(p->briefingString().c_str()), text);
        EXPECT_FALSE(WVizpad::state().listShown);
        EXPECT_EQ(WVizpad::state().briefing, index);
    }
};

TEST_F(VizpadTest, AMissionStartOpensOnTheFirstBriefingAndTheStartButtonStartsIt) {
    DevicelessSound sound;
    ASSERT_TRUE(sound.started);
    play->kit->data.write("sounds/brief.wav", sound_fixtures::asString(sound_fixtures::wave16(
                                                  std::vector<int16_t>(44100, 2000), 1, 44100)));
    addBriefings();
    soundManager.playSample(World::speechSoundKey, String("sounds/brief.wav"), false, 1);
    ASSERT_TRUE(soundManager.isPlaying(World::speechSoundKey));
    ASSERT_EQ(world->pauseDepth, 0);
    open();
    frame();
    EXPECT_EQ(root->mode(), WGameMain::vizpadMode);
    WVizpad* p = pad();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rect(), (Rect{0, 0, 800, 472}));
    EXPECT_NE(p->image(), nullptr);
    EXPECT_TRUE(WVizpad::state().missionStart);
    expectBriefing(p, 0, "One a.\n\nOne b.\n\n");
    EXPECT_EQ(p->backButton()->rect(), WVizpad::startRect);
    EXPECT_EQ(p->backButton()->caption(), String("vizpad_startMission!"));
    // A framed button with its caption centred: plain text read as a line
    // of the briefing.
    EXPECT_TRUE(p->backButton()->isFramed());
    EXPECT_EQ(p->backButton()->justification(), 2);
    EXPECT_EQ(world->pauseDepth, 1);
    EXPECT_TRUE(p->tookPause());
    for (const auto& [button, at] : {std::pair<WButton*, Point>{p->briefsButton(), Point{20, 340}},
                                     {p->mapButton(), Point{20, 370}},
                                     {p->offButton(), Point{20, 400}}})
        EXPECT_EQ(button->topLeft(), at);

    // Start Mission stays on every page before the mission: Map, then
    // Briefs' list, and on the briefing again.
    for (WButton* page : {p->mapButton(), p->briefsButton()}) {
        clickOn(page);
        EXPECT_TRUE(p->backButton()->isVisible()) << stdString(page->caption());
    }
    EXPECT_TRUE(p->briefingList()->isVisible());
    EXPECT_EQ(p->briefingList()->items().size(), 3u);
    clickItem(p, 0);
    EXPECT_TRUE(p->backButton()->isVisible());
    clickOn(p->backButton());
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().vizpad, nullptr);
    EXPECT_FALSE(soundManager.isPlaying(World::speechSoundKey));
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_FALSE(WVizpad::state().missionStart);

    // Opened again in play: the briefing's text, and Back to the list.
    p = openPad();
    ASSERT_NE(p, nullptr);
    expectBriefing(p, 0, "One a.\n\nOne b.\n\n");
    EXPECT_EQ(p->backButton()->rect(), WVizpad::backRect);
    EXPECT_EQ(p->backButton()->caption(), String("vizpad_back!"));
    clickOn(p->backButton());
    expectList(p, 3);
}

TEST_F(VizpadTest, TheBriefingAndThePageAreRememberedBetweenOpenings) {
    open();
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    addBriefings();
    addObjectives();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    expectList(p, 3);
    std::vector<std::string> titles;
    for (WListItem* item : p->briefingList()->items()) {
        auto* std = dynamic_cast<WStdItem*>(item);
        ASSERT_NE(std, nullptr);
        EXPECT_EQ(std->height(), WVizpad::itemHeight);
        titles.push_back(std->text().c_str());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second", "Third"}));

    clickItem(p, 1);
    expectBriefing(p, 1, "Two.\n\n");
    EXPECT_EQ(p->backButton()->rect(), WVizpad::backRect);
    clickOn(p->offButton());
    EXPECT_EQ(root->mode(), WGameMain::noDialog);
    EXPECT_EQ(world->pauseDepth, 0);

    p = openPad();
    ASSERT_NE(p, nullptr);
    expectBriefing(p, 1, "Two.\n\n");
    clickOn(p->backButton());
    expectList(p, 3);
    EXPECT_EQ(root->mode(), WGameMain::vizpadMode);

    // The map page, remembered too, with the current objective's text.
    clickOn(p->mapButton());
    EXPECT_EQ(WVizpad::state().page, WVizpad::mapPage);
    EXPECT_FALSE(p->briefingList()->isVisible());
    EXPECT_TRUE(p->objectiveText()->isVisible());
    root->setMode(WGameMain::noDialog);
    p = openPad();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->objectiveText()->isVisible());
    EXPECT_FALSE(p->briefingList()->isVisible());
    EXPECT_EQ(p->selectedObjective(), 2);
    EXPECT_EQ(p->objectiveString(), String("Text of objC"));
    clickOn(p->briefsButton());
    expectList(p, 3);
}

TEST_F(VizpadTest, ListsOfAnotherMission) {
    open();
    // No briefings: an empty list.
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    expectList(p, 0);
    EXPECT_EQ(p->selectedObjective(), -1);
    EXPECT_TRUE(p->objectiveString().isEmpty());
    root->setMode(WGameMain::noDialog);
    // The briefing remembered from a mission of three, in one of one.
    WVizpad::state().listShown = false;
    WVizpad::state().briefing = 2;
    world->addSpeechList(String("Only"), String("Alone."));
    p = openPad();
    ASSERT_NE(p, nullptr);
    expectList(p, 1);
    EXPECT_EQ(p->briefingList()->selectedIndex(), -1);
}

TEST_F(VizpadTest, TheMapPageDrawsTheMapAndTheMarkers) {
    addObjectives();
    world->minimap = solidMap(600, 400);
    open();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    clickOn(p->mapButton());
    ASSERT_EQ(p->selectedObjective(), 2);
    for (int32_t i = 0; i < WVizpad::markerCount; ++i) ASSERT_NE(p->marker(i), nullptr) << i;
    const Vec3 green = p->style()->consoleGreen;
    PadDrawing d(p);
    const RecordingContext& rc = *d.context;

    // The map's top left 510 x 330 at (250, 60), clipped to the map area.
    const RecordingContext::Copy* map = rc.copyOf(world->minimap.get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->at, (Point{250, 60}));
    const Color drawnMap = d.at(400, 300);
    EXPECT_GT(drawnMap.r, 150);
    EXPECT_LT(drawnMap.g, 30);
    EXPECT_TRUE(sameColour(d.at(250, 60 + 40), drawnMap));
    EXPECT_TRUE(sameColour(d.at(759, 389), drawnMap));
    EXPECT_FALSE(sameColour(d.at(760, 389), drawnMap));
    EXPECT_FALSE(sameColour(d.at(759, 390), drawnMap));
    EXPECT_FALSE(sameColour(d.at(249, 200), drawnMap));

    const RecordingContext::Copy* north = rc.copyOf(p->marker(WVizpad::northMarker));
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(north->at, (Point{255, 65}));
    EXPECT_EQ(north->tint, (Vec3{green.x * 0.5f, green.y * 0.5f, green.z * 0.5f}));

    // Each marker: its image by class and selection, its square's top left,
    // its colour by state.
    struct Case {
        int32_t index, image;
        Point at;
        Vec3 tint;
    };
    const Vec3 grey{0.5f, 0.5f, 0.6f}, red{1, 0, 0}, greenState{0, 1, 0}, white{1, 1, 1};
    const Case cases[] = {
        {0, 4, {250 + 100 - 30, 60 + 100 - 30}, grey},   // large, state 0
        {1, 2, {250 + 125 - 20, 60 + 100 - 20}, red},    // medium, state 1
        {2, 1, {250 + 300 - 10, 60 + 200 - 10}, white},  // small, selected: "smalls"
        {3, 2, {250 + 505 - 20, 60 + 5 - 20}, greenState},
        {4, 4, {250 + 20 - 30, 60 + 325 - 30}, red},
    };
    std::vector<const RecordingContext::Copy*> markers;
    for (const RecordingContext::Copy& c : rc.copies)
        if (c.image != p->image() && c.image != world->minimap.get() && c.image != p->marker(WVizpad::northMarker))
            markers.push_back(&c);
    ASSERT_EQ(markers.size(), 5u);
    for (size_t i = 0; i < markers.size(); ++i) {
        const Case& want = cases[i];
        SCOPED_TRACE(want.index);
        EXPECT_EQ(markers[i]->image, p->marker(want.image));
        EXPECT_EQ(markers[i]->at, want.at);
        EXPECT_EQ(markers[i]->tint, want.tint);
    }
    EXPECT_EQ(WVizpad::halfSize(2), 30);
    EXPECT_EQ(WVizpad::halfSize(1), 20);
    EXPECT_EQ(WVizpad::halfSize(3), 20);
    EXPECT_EQ(WVizpad::halfSize(0), 10);

    // The orders of state-1 objectives above order 0, in the marker's
    // colour; the selected one's title above its square, in white.
    std::vector<std::string> texts;
    for (const RecordingContext::Text& t : rc.texts) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"2", "1", "Title objC"}));
    ASSERT_EQ(rc.texts.size(), 3u);
    EXPECT_EQ(rc.texts[0].colour, red);
    EXPECT_EQ(rc.texts[1].colour, white);
    EXPECT_EQ(rc.texts[2].colour, white);
    Font* normal = p->style()->normalFont;
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(rc.texts[2].at.y, 60 + 200 - 10 - normal->height());
    EXPECT_EQ(rc.texts[2].at.x, 250 + 300 - rc.texts[2].width / 2);
    // The shared marker images are left untinted.
    EXPECT_EQ(p->marker(1)->palette()->tint(), (Vec3{1, 1, 1}));
}

// The mission marks an objective met by its variable: the map page moves on
// to the next of the sequence (objC, order 1, hands on to objB, order 2),
// draws a met marker green and says it is done; all met, the last stays.
TEST_F(VizpadTest, AMetObjectiveShowsDoneAndTheNextBecomesCurrent) {
    addObjectives();
    open();
    world->vars.set(String("objC"), String("met"));
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    clickOn(p->mapButton());
    EXPECT_EQ(p->selectedObjective(), 1);
    EXPECT_EQ(p->objectiveString(), String("Text of objB"));
    EXPECT_EQ(WVizpad::markerColour(world->objectives[2], false), (Vec3{0, 1, 0}));
    EXPECT_EQ(WVizpad::markerColour(world->objectives[1], false), (Vec3{1, 0, 0}));
    EXPECT_TRUE(p->onMousePress(Point{250 + 300, 60 + 200}, 1, 0));
    EXPECT_EQ(p->selectedObjective(), 2);
    EXPECT_EQ(p->objectiveString(), String("Text of objC\n\nvizpad_met!"));

    world->vars.set(String("objB"), String("met"));
    p->showMapPage();
    EXPECT_EQ(p->selectedObjective(), 1);
    EXPECT_EQ(p->objectiveString(), String("Text of objB\n\nvizpad_met!"));
    // An objective not in the sequence's state (0) is never drawn as met.
    world->vars.set(String("objA"), String("met"));
    EXPECT_EQ(WVizpad::markerColour(world->objectives[0], false), (Vec3{0.5f, 0.5f, 0.6f}));
}

// The map page lists every titled objective beside the map with its mark
// in its marker's colour: met or of state 2 done, of state 1 open, the
// others failed; the selected one's title white. A press on a row shows
// that objective as a press on its marker does.
TEST_F(VizpadTest, TheMapPageListsTheObjectivesWithTheirMarks) {
    addObjectives();
    // Without a title it is left to its marker: no text key shows.
    MinimapObjective untitled;
    untitled.name = String("objF");
    untitled.active = 1;
    world->objectives.push_back(untitled);
    world->speechTexts.insert(String("title_objE"), String("A title far too long for the list beside the map"));
    world->vars.set(String("objC"), String("met"));
    open();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    WVizpadObjectives* list = p->objectiveList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
    clickOn(p->mapButton());
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(p->selectedObjective(), 1);

    const Vec3 grey{0.5f, 0.5f, 0.6f}, red{1, 0, 0}, green{0, 1, 0}, white{1, 1, 1};
    struct Want {
        int32_t index;
        const char* title;
        const char* mark;
        Vec3 colour;
    };
    const Want wants[] = {{0, "Title objA", "vizpad_failed!", grey},
                          {1, "Title objB", "vizpad_open!", red},
                          {2, "Title objC", "vizpad_done!", green},
                          {3, "Title objD", "vizpad_done!", green},
                          {4, "A title far too long for the list beside the map", "vizpad_open!", red}};
    const std::vector<WVizpad::ObjectiveLine> lines = WVizpad::objectiveLines();
    ASSERT_EQ(lines.size(), std::size(wants));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].index, wants[i].index);
        EXPECT_EQ(std::string(lines[i].title.c_str()), wants[i].title);
        EXPECT_EQ(std::string(lines[i].mark.c_str()), wants[i].mark);
        EXPECT_EQ(lines[i].colour, wants[i].colour);
        EXPECT_EQ(lines[i].colour, WVizpad::markerColour(world->objectives[size_t(wants[i].index)], false));
    }

    // Beside the map, clear of the objective text and the page buttons.
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const Rect area = list->rect();
    EXPECT_EQ(area, WVizpad::objectiveListArea);
    EXPECT_FALSE(overlap(area, WVizpad::mapArea));
    EXPECT_FALSE(overlap(area, WVizpad::objectiveArea));
    for (WButton* b : {p->briefsButton(), p->mapButton(), p->offButton()}) EXPECT_FALSE(overlap(area, b->rect()));

    // Drawn: the heading, then per row the mark right-aligned and the title
    // left, inside the list; the long title cut to fit beside its mark. The
    // letters keep their marker's hue, lightened to read on the dark well.
    EXPECT_EQ(WVizpadObjectives::readable(red), (Vec3{1.0f, 0.25f, 0.25f}));
    RefPtr<MemoryDisplay> memory(new MemoryDisplay(800, 600));
    RectList all;
    all.add(Rect{0, 0, 800, 600});
    RecordingContext rc(memory->screenImage(), all);
    list->draw(rc);
    ASSERT_EQ(rc.texts.size(), 1 + 2 * lines.size());
    EXPECT_EQ(rc.texts[0].text, "vizpad_objectives!");
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordingContext::Text& mark = rc.texts[1 + 2 * i];
        const RecordingContext::Text& title = rc.texts[2 + 2 * i];
        EXPECT_EQ(mark.text, wants[i].mark);
        const Vec3 letters = WVizpadObjectives::readable(wants[i].colour);
        EXPECT_EQ(mark.colour, letters);
        EXPECT_EQ(mark.at.x + mark.width, area.width());
        EXPECT_EQ(title.colour, wants[i].index == 1 ? white : letters);
        EXPECT_EQ(title.at.x, 0);
        EXPECT_LE(title.at.x + title.width, mark.at.x - 8);
        EXPECT_EQ(title.at.y, mark.at.y);
        EXPECT_GE(title.at.y, rc.texts[0].at.y + 10);
        EXPECT_LE(title.at.y + p->style()->consoleFont->height(), area.height());
        if (i == 4) {
            EXPECT_EQ(title.text.rfind("A title far", 0), 0u);
            EXPECT_EQ(title.text.substr(title.text.size() - 3), "...");
        } else {
            EXPECT_EQ(title.text, wants[i].title);
        }
    }

    // A press on objD's row (the fourth) selects it, its description shown.
    const Point origin = list->getScreenPosition();
    click(origin.x + 20, origin.y + list->firstRowTop() + 3 * list->rowHeight() + list->rowHeight() / 2);
    frame();
    EXPECT_EQ(p->selectedObjective(), 3);
    EXPECT_EQ(p->objectiveString(), String("Text of objD"));
    // Back on the briefs page the list is hidden.
    clickOn(p->briefsButton());
    EXPECT_FALSE(list->isVisible());
}

TEST_F(VizpadTest, WithoutAMapPictureTheMarkersStillShow) {
    addObjectives();
    open();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    PadDrawing briefs(p);
    EXPECT_EQ(briefs.context->copies.size(), 1u);  // the background only
    clickOn(p->mapButton());
    PadDrawing mapPage(p);
    EXPECT_EQ(mapPage.context->copies.size(), 1u + 1u + 5u);
    // Away from the markers, the north mark and the title the map area is
    // the background.
    for (const Point& q : {Point{700, 300}, Point{400, 350}, Point{250, 200}, Point{759, 389}}) {
        SCOPED_TRACE(q.x * 1000 + q.y);
        EXPECT_TRUE(sameColour(mapPage.at(q.x, q.y), briefs.at(q.x, q.y)));
    }
}

TEST_F(VizpadTest, APressPicksTheFirstObjectiveUnderIt) {
    addObjectives();
    open();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    clickOn(p->mapButton());
    struct Case {
        const char* what;
        Point at;
        int32_t selected;
    };
    // objA's circle: centre (350, 160), radius 30; objB's (375, 160), 20;
    // objC's (550, 260), 10; objD's (755, 65), 20; objE's (270, 385), 30.
    const Case cases[] = {
        {"between two overlapping: the first", {360, 160}, 0},
        {"only the second", {390, 160}, 1},
        {"inside a small one", {555, 262}, 2},
        {"exactly on the radius", {560, 260}, -1},
        {"x 249", {249, 385}, -1},
        {"x 250", {250, 385}, 4},
        {"x 760", {760, 65}, -1},
        {"x 759", {759, 65}, 3},
        {"y 59", {755, 59}, -1},
        {"y 60", {755, 60}, 3},
        {"y 390", {270, 390}, -1},
        {"y 389", {270, 389}, 4},
        {"nothing there", {500, 300}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->showMapPage();
        ASSERT_EQ(p->selectedObjective(), 2);
        EXPECT_TRUE(p->onMousePress(c.at, 1, 0));
        const int32_t want = c.selected < 0 ? 2 : c.selected;
        EXPECT_EQ(p->selectedObjective(), want);
        EXPECT_EQ(p->objectiveString(), world->speechTexts.Find(world->objectives[size_t(want)].name));
    }
    // Through the window system, on the screen.
    p->showMapPage();
    click(350, 160);
    frame();
    EXPECT_EQ(p->selectedObjective(), 0);
    EXPECT_EQ(p->objectiveString(), String("Text of objA"));
}

TEST_F(VizpadTest, ObjectivesFarOffTheMapAreNeitherDrawnNorPicked) {
    // The second is the current one: a press picking the first would show.
    for (const auto& [x, y] : {std::pair<int32_t, int32_t>{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}}) {
        MinimapObjective o;
        o.x = x, o.y = y, o.kind = 2, o.active = 1, o.order = int32_t(world->objectives.size());
        o.name = String("far");
        world->objectives.push_back(o);
    }
    open();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    clickOn(p->mapButton());
    EXPECT_EQ(p->selectedObjective(), 1);
    const Rect far = WVizpad::markerSquare(world->objectives[0]);
    EXPECT_LT(far.right, 0);
    EXPECT_GT(far.bottom, 600);
    PadDrawing d(p);
    for (const Point& q : {Point{250, 60}, Point{759, 389}, Point{250, 389}, Point{759, 60}}) {
        p->showMapPage();
        EXPECT_TRUE(p->onMousePress(q, 1, 0));
        EXPECT_EQ(p->selectedObjective(), 1);
    }
}

TEST_F(VizpadTest, TitlesStayOverTheMap) {
    struct Case {
        int32_t centre, width, left;
    };
    const Case cases[] = {{500, 100, 450}, {750, 100, 660}, {260, 100, 250}, {500, 600, 250}, {759, 2, 758}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre * 1000 + c.width);
        EXPECT_EQ(WVizpad::titleLeft(c.centre, c.width), c.left);
    }
    // Drawn: a long title of an objective at the right edge ends at 760,
    // one at the left edge starts at 250.
    addObjectives();
    world->speechTexts.insert(String("title_objD"), String("A rather long title of the far objective"));
    world->speechTexts.insert(String("title_objE"), String("A rather long title of the near objective"));
    open();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    clickOn(p->mapButton());
    for (const auto& [at, index] : {std::pair<Point, int32_t>{Point{755, 65}, 3}, {Point{270, 385}, 4}}) {
        SCOPED_TRACE(index);
        p->onMousePress(at, 1, 0);
        ASSERT_EQ(p->selectedObjective(), index);
        PadDrawing d(p);
        ASSERT_FALSE(d.context->texts.empty());
        const RecordingContext::Text& title = d.context->texts.back();
        EXPECT_EQ(title.text.rfind("A rather long title", 0), 0u);
        if (index == 3) { EXPECT_EQ(title.at.x + title.width, 760); }
        else { EXPECT_EQ(title.at.x, 250); }
    }
}

TEST_F(VizpadTest, TwoHumansNoPause) {
    addSecondHuman();
    ASSERT_TRUE(world->isMultiplayer());
    open();
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->tookPause());
    EXPECT_EQ(world->pauseDepth, 0);
    EXPECT_FALSE(world->paused);
    const int32_t tick = world->tick;
    for (int i = 0; i < 6; ++i) game->frame(70);
    EXPECT_GT(world->tick, tick);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_EQ(world->pauseDepth, 0);
}

TEST_F(VizpadTest, APauseTakenByTheScreenEndsWithItOnlyWhileItsWorldExists) {
    open();
    world->pause(true);  // someone else's
    WVizpad* p = openPad();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(world->pauseDepth, 2);
    root->setMode(WGameMain::noDialog);
    frame();
    EXPECT_EQ(world->pauseDepth, 1);
    EXPECT_TRUE(world->paused);
    // The World goes while the screen is open: closing touches none.
    openPad();
    endWorld();
    ASSERT_EQ(theWorld, nullptr);
    root->setMode(WGameMain::noDialog);
    EXPECT_EQ(root->dialogs().vizpad, nullptr);
    root->onTick();
    delete root;
    root = nullptr;
    frame();  // the screen deleted
}

}  // namespace
