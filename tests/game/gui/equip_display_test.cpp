// The item description pane: its texts from the items table, the fallback
// description, the list's colour and what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/entity/usable/generic_item.h"
#include "game/gui/wequip_display.h"
#include "item_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/gui/wtext.h"

using namespace item_test;

namespace {

class ItemDisplayTest : public ItemTest {
protected:
    static std::string listText(WItemDisplay* d) {
        std::string out;
        for (const TextLine& l : d->descriptionList()->format()->lines) out.append(l.text.c_str(), l.text.length());
        return out;
    }
    static Color byteColour(const Vec3& c) {
        auto b = [](float v) { return uint8_t(std::clamp(int32_t(v * 255.0f), 0, 255)); };
        return Color{b(c.z), b(c.y), b(c.x), 255};
    }
};

TEST_F(ItemDisplayTest, NameDescriptionAndColour) {
    language.itemText.insert(String("desc_Rounds"), String("Small rounds."));
    language.itemText.insert(String("desc_null"), String("Nothing known."));
    language.itemText.insert(String("name_Thing"), String("A thing"));
    auto* d = new WItemDisplay(root, Rect{217, 34, 365, 258});
    EXPECT_EQ(d->descriptionList()->rect(), (Rect{0, 24, 148, 224}));
    EXPECT_EQ(d->descriptionList()->format()->color, byteColour(WItemDisplay::blankColour));

    Ammo* rounds = stack(12);
    GenericItem* thing = GenericItem::create();
    thing->displayName = "Thing";
    struct Case {
        const char* name;
        EntityHandle item;
        const char* shownName;
        const char* description;
    };
    const Case cases[] = {{"a described item", rounds->selfHandle, "Rounds", "Small rounds."},
                          {"no description", thing->selfHandle, "A thing", "Nothing known."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->setItem(c.item);
        EXPECT_EQ(std::string(d->itemName().c_str()), c.shownName);
        EXPECT_EQ(listText(d), c.description);
        EXPECT_EQ(d->descriptionList()->format()->color, byteColour(style->consoleGreen));
    }

    // The separator under the name, in the console colour, 145 pixels long.
    RefPtr<Image32> image = drawn(d);
    EXPECT_EQ(at(image.get(), 0, 12), byteColour(style->consoleGreen));
    EXPECT_EQ(at(image.get(), 144, 12), byteColour(style->consoleGreen));
    EXPECT_EQ(at(image.get(), 145, 12), (Color{0, 0, 0, 255}));
    EXPECT_EQ(at(image.get(), 10, 13), (Color{0, 0, 0, 255}));
    // The name above it, in the same colour.
    int32_t lit = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 145; ++x) lit += at(image.get(), x, y) == byteColour(style->consoleGreen) ? 1 : 0;
    EXPECT_GT(lit, 0);
}

}  // namespace
