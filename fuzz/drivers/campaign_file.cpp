// Campaign files (".cam") and the dictionary text a campaign is imported
// from. The first byte chooses: bit 0 clear, the rest is a campaign file
// read by Campaign::read; set, it is a text file given to
// Campaign::importText. Whatever the bytes: a failed read leaves the
// campaign empty with its mission to play as before; a read that succeeds
// holds rows x columns tiles (at most the cap) and only data names, and a
// campaign that reads writes a file that reads back and writes again to the
// same bytes. An import keeps every tile in step with the new lists.
#include <string>

#include "model/campaign/campaign.h"
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/image_format_driver.h"
#include "fuzz/support/memory_device.h"
#include "model/entity/entity_registry.h"
#include "model/entity/link_hack.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"
#include "tools/demo_data/mission.h"

namespace fuzz_campaign_file {

namespace {

const char before[] = "missions/before.mis";
const char textName[] = "campaigns/fuzz.txt";

// The picture readers the map picture goes through, registered once.
void registerFormats() {
    static const bool done = [] {
        const bool was = fileManager.isCreated();
        fileManager.setCreated(true);
        imageFormatManager.create();
        fileManager.setCreated(was);
        return true;
    }();
    (void)done;
}

bool readCampaign(Campaign& c, const std::string& bytes) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file, Stream::Attach::adopt);
    return c.read(in);
}

bool writeCampaign(Campaign& c, std::string& bytes) {
    auto* file = new StringFile;
    bool ok;
    {
        BOStream out(file);
        ok = c.write(out);
    }
    bytes = bytesOf(file->str());
    file->release();
    return ok;
}

bool nameOk(const String& name) { return name.isEmpty() || FileManager::isDataName(name); }

void checkNames(const Campaign& c) {
    for (const CoreMission& m : c.coreMissions) FUZZ_CHECK(nameOk(m.missionFile));
    for (const SpecialMission& m : c.specialMissions) FUZZ_CHECK(nameOk(m.missionFile));
    for (const RandomForce& f : c.randomForces)
        for (const String& member : f.memberFiles) FUZZ_CHECK(nameOk(member));
}

// The same bytes from a file that claims 2 GiB, as an archive member may:
// the counts pass, and whatever the reader makes it makes from the bytes
// that arrive.
bool readDeclared(Campaign& c, const std::string& bytes, std::string& written) {
    BIStream in(new DeclaredSizeFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                Stream::Attach::adopt);
    written.clear();
    if (!c.read(in)) return false;
    FUZZ_CHECK(uint64_t(c.rows) * c.columns == c.tiles.size() && c.tiles.size() <= Campaign::maxTiles);
    if (!writeCampaign(c, written)) written.clear();
    return true;
}

void fuzzFile(const std::string& bytes) {
    std::string declared;
    Campaign lying;
    const bool declaredRead = readDeclared(lying, bytes, declared);
    Campaign c;
    c.currentMission = before;
    if (!readCampaign(c, bytes)) {
        FUZZ_CHECK(c.currentMission == String(before));
        FUZZ_CHECK(c.rows == 0 && c.columns == 0 && c.tiles.empty() && !c.mapPicture);
        FUZZ_CHECK(c.carriedEntities.empty() && c.vars.varNames.empty() && c.hasNoCoreMissions());
        FUZZ_CHECK(c.specialMissions.empty() && c.randomForces.empty() && c.landscapes.empty());
        return;
    }
    FUZZ_CHECK(uint64_t(c.rows) * c.columns == c.tiles.size() && c.tiles.size() <= Campaign::maxTiles);
    FUZZ_CHECK(nameOk(c.currentMission));
    checkNames(c);
    std::string first;
    if (!writeCampaign(c, first)) return;
    // An honest size only refuses more: what reads sized reads alike.
    FUZZ_CHECK(declaredRead && declared == first);
    Campaign again;
    FUZZ_CHECK(readCampaign(again, first));
    std::string second;
    FUZZ_CHECK(writeCampaign(again, second));
    FUZZ_CHECK(second == first);
}

void fuzzImport(const uint8_t* data, size_t size) {
    auto* files = new MemoryFileDevice;
    files->add(String(textName), data, size);
    {
        MountedFiles mounted(files);
        Campaign c;
        c.rows = 2;
        c.columns = 2;
        c.landscapes = {String("old")};
        c.rebuildTiles();
        c.tiles[3].state = 2;
        if (c.importText(String(textName))) {
            for (const CampaignTile& t : c.tiles) {
                FUZZ_CHECK(t.forceValues.size() == c.randomForces.size());
                FUZZ_CHECK(t.specialValues.size() == c.specialMissions.size());
                FUZZ_CHECK(t.landscapeValues.size() == c.landscapes.size());
            }
            FUZZ_CHECK(c.tiles[3].state == 2);
            checkNames(c);
            for (const CoreMission& m : c.coreMissions) FUZZ_CHECK(m.radius >= 5 && m.radius <= 250);
            for (const RandomForce& f : c.randomForces) {
                FUZZ_CHECK(f.memberFiles.size() == f.memberWeights.size());
                for (int32_t w : f.memberWeights) FUZZ_CHECK(w > 0);
            }
            FUZZ_CHECK(c.coreMissions.empty() ? c.currentMission.isEmpty()
                                              : c.currentMission == c.coreMissions[0].missionFile);
            // What an import builds is a campaign its file can hold.
            std::string bytes;
            if (writeCampaign(c, bytes)) {
                Campaign back;
                FUZZ_CHECK(readCampaign(back, bytes));
            }
        } else {
            FUZZ_CHECK(c.coreMissions.empty() && c.landscapes.size() == 1 && c.tiles[0].landscapeValues.size() == 1);
        }
    }
    files->release();
}

// A World while the seeds make the carried entities.
class SeedWorld {
public:
    SeedWorld() : old_(theWorld) {
        theWorld = &world;
        world.clear();
    }
    ~SeedWorld() { theWorld = old_; }
    World world;

private:
    World* old_;
};

std::string carriedImage(int32_t value, const char* text) {
    auto* e = static_cast<LinkHack*>(LinkHack::classType.create(true));
    if (!e) return std::string();
    e->test = value;
    e->sttest = text;
    e->invtest = {StreamChoice{String("entities/items/knife.ent"), 2, 1}};
    auto* file = new StringFile;
    {
        BOStream out(file);
        EntityRegistry::saveEntityFile(out, e->selfHandle);
    }
    std::string bytes = bytesOf(file->str());
    file->release();
    e->destroy();
    theWorld->flushDeletes();
    return bytes;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return;
    QuietWarnings quiet;
    registerFormats();
    if (data[0] & 1)
        fuzzImport(data + 1, size - 1);
    else
        fuzzFile(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
}

std::vector<std::string> seeds() {
    QuietWarnings quiet;
    registerFormats();
    std::vector<std::string> seeds;
    auto add = [&](Campaign& c) {
        std::string bytes;
        if (writeCampaign(c, bytes)) seeds.push_back(std::string(1, '\0') + bytes);
    };
    {
        Campaign empty;
        add(empty);
    }
    Campaign c;
    c.currentMission = "missions/first.mis";
    c.gameClock = 86400000;
    c.vars.set(String("bridge"), String("down"));
    {
        SeedWorld scene;
        entityRegistry();
        c.carriedEntities.emplace_back(new StringFile(stringOf(carriedImage(7, "first"))));
        c.carriedEntities.emplace_back(new StringFile(stringOf(carriedImage(8, "second"))));
    }
    RandomForce raiders;
    raiders.name = "Raiders";
    raiders.alignment = "bad";
    raiders.minCount = 1;
    raiders.maxCount = 3;
    raiders.memberFiles = {String("entities/raider.ent"), String("entities/boss.ent")};
    raiders.memberWeights = {4, 1};
    c.randomForces = {raiders, RandomForce()};
    c.randomForces[1].name = "Dogs";
    c.randomForces[1].alignment = "critter";
    c.landscapes = {String("desert"), String("ruins")};
    c.rows = 3;
    c.columns = 3;
    c.rebuildTiles();
    for (size_t i = 0; i < c.tiles.size(); ++i) {
        c.tiles[i].state = int32_t(i % 3);
        c.tiles[i].forceValues[0] = int32_t(i);
        if (i % 3 == 0) {
            RefPtr<Image> picture = testPicture32(4, 3);
            c.tiles[i].picture.reset(ImageZAR::create(picture.get(), true));
        }
    }
    add(c);  // the grid with tile pictures, no missions
    for (int32_t i = 0; i < 3; ++i) {
        CoreMission m;
        m.name = i == 0 ? "Town" : i == 1 ? "Mine" : "Base";
        m.missionFile = String("missions/m") + String(std::to_string(i).c_str()) + ".mis";
        m.x = 40 * i;
        m.state = i;
        c.coreMissions.push_back(m);
    }
    SpecialMission oasis;
    oasis.name = "Oasis";
    oasis.missionFile = "missions/oasis.mis";
    oasis.shouldMorph = true;
    c.specialMissions.push_back(oasis);
    c.mapPicture = testPicture24(9, 6);
    add(c);  // everything, a 24-bit map picture
    c.mapPicture = testPicture8Pal(8, 5, 256);
    add(c);  // a palettised one
    {
        // A version-3 file: no clock.
        std::string v3 = seeds.back();
        const size_t headerEnd = 1 + 13;
        v3[headerEnd - 2] = '3';
        const size_t clockAt = headerEnd + 4 + 4 + c.currentMission.length() + 4;
        seeds.push_back(v3.substr(0, clockAt) + v3.substr(clockAt + 8));
    }
    // Every file seed reaches the round trip.
    for (const std::string& seed : seeds) {
        Campaign check;
        FUZZ_CHECK(readCampaign(check, seed.substr(1)));
    }

    // Import texts.
    seeds.push_back(std::string(1, '\1') +
                    "cores = { \"missions/m.mis;Mine;400;visited\" \"missions/n.mis;N;1;uncovered\" \"a;b;c\" }\n"
                    "specials = { \"missions/s.mis;Oasis;100;true;false\" \"missions/t.mis;T;3;false\" }\n"
                    "landscapes = { desert hills }\n"
                    "randoms = { { \"raiders;bad;1;3\" \"entities/a.ent;5\" \"entities/b.ent;0\" }\n"
                    "            { \"dogs;evil;-1;2\" \"entities/dog.ent;1\" } }\n");
    seeds.push_back(std::string(1, '\1') + "cores = { \"../x;Escape;50;covered\" }\nrandoms = { { } }\n");
    // The demo set's campaign, as its generator writes it.
    seeds.push_back(std::string(1, '\0') + demo_data::missions::campaignBytes());
    return seeds;
}

}  // namespace fuzz_campaign_file
