// The calendar, daylight and the random-encounter rolls.
#include "model/world/world-calendar.h"

#include <algorithm>

#include "model/campaign/campaign.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/map/map_manager.h"

namespace {

constexpr uint64_t msPerDay = 86400000;
constexpr uint64_t msPerHour = 3600000;
constexpr uint64_t msPerMinute = 60000;
// There is no leap day: the lengths add up to 365, so the month loop in toCalendar ends within the
// table.
constexpr int16_t monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A float clock reading as whole milliseconds: truncated, negative and
// not-a-number readings as 0, readings past the range saturated.
uint64_t wholeMilliseconds(float t) {
    // Written as a negation because a comparison with not-a-number is false.
    if (!(t > 0.0f)) return 0;
    if (t >= 18446744073709551616.0f) return UINT64_MAX;
    return uint64_t(t);
}

}  // namespace

// ---------------------------------------------------------------------------
// GameTime

GameTime::GameTime(uint64_t ms, bool twelfth) {
    // Dividing before the split scales the whole count: 86400000 ms, a full day of the clock,
    // becomes 7200000 ms, or 2 hours.
    if (twelfth) ms /= 12;
    day = int16_t(ms / msPerDay);
    hour = int16_t((ms % msPerDay) / msPerHour);
    minute = int16_t((ms % msPerHour) / msPerMinute);
    second = int16_t((ms % msPerMinute) / 1000);
    millisecond = int16_t(ms % 1000);
}

// Carries run from seconds upward, so each field is complete before it spills into the next: day
// 0, hour 20 becomes hour 29, then day 1, hour 5, which reads as 2 January, 05:00. Call it once
// per split, since a second call would add firstHour and firstYear again.
void GameTime::toCalendar() {
    minute = int16_t(minute + second / 60);
    second = int16_t(second % 60);
    hour = int16_t(hour + minute / 60 + firstHour);
    minute = int16_t(minute % 60);
    day = int16_t(day + hour / 24);
    hour = int16_t(hour % 24);
    year = int16_t(day / 365);
    day = int16_t(day % 365);
    int32_t m = 0;
    // Day 59 loses 31, then 28, and stops at 0 with m at 2: 1 March once both are made one-based.
    while (m < 12 && day >= monthLengths[m]) {
        day = int16_t(day - monthLengths[m]);
        ++m;
    }
    day = int16_t(day + 1);
    month = int16_t(m + 1);
    year = int16_t(year + firstYear);
}

// Reverses the constructor's split, not toCalendar, which leaves a one-based day of the month in
// day. Widening day first keeps the products in 64 bits.
int64_t GameTime::toMilliseconds() const {
    return (((int64_t(day) * 24 + hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
}

float GameTime::dayLength() const {
    if (year <= 0) return 12.5f;
    const int32_t fromJune = month > 6 ? month - 6 : 6 - month;
    return float(16 - fromJune);
}

// June's 16 hours put sunrise at 4 and sunset at 20, so hours 5 to 19 count as day.
bool GameTime::isDaytime() const {
    const float h = float(hour);
    return sunrise() < h && h < sunset();
}

int16_t GameTime::minutesSinceSunrise() const {
    const float h = float(hour), rise = sunrise();
    return h < rise ? int16_t(0) : int16_t((h - rise) * 60.0f);
}

int16_t GameTime::minutesUntilSunset() const {
    const float h = float(hour), set = sunset();
    return h > set ? int16_t(0) : int16_t((set - h) * 60.0f);
}

// ---------------------------------------------------------------------------
// DaylightState

uint16_t DaylightState::timeOfDayFlags(const GameTime& time) {
    // Night has to be ruled out first: minutesSinceSunrise returns 0 before sunrise, which the
    // next test would take for Sunrise.
    if (time.isNight()) return Night;
    if (const int16_t since = time.minutesSinceSunrise(); since < 30) return since < 15 ? Sunrise : AfterDawn;
    if (const int16_t until = time.minutesUntilSunset(); until < 30) return until < 15 ? Sunset : BeforeDusk;
    return 0;
}

float DaylightState::levelFor(uint16_t flags) {
    float level;
    if (flags & Night) {
        // Phase 0 gives 0.2 and phase 3 gives 0.5, before any weather is taken off.
        level = float((flags & MoonPhaseMask) >> 1) * 0.1f + 0.2f;
    } else {
        level = 1.0f;
        if (flags & Sunrise) level -= 0.2f;
        if (flags & Sunset) level -= 0.2f;
    }
    if (flags & WeatherA) level -= 0.1f;
    if (flags & WeatherB) level -= 0.1f;
    if (flags & WeatherC) level -= 0.1f;
    return level < 0.1f ? 0.1f : (level > 1.0f ? 1.0f : level);
}

Vec3 DaylightState::sunColourFor(uint16_t flags) {
    const float k = (flags & WeatherA) ? 0.75f : 1.0f;
    float r, g, b, f = k;
    // The first matching row from the top.
    if (flags & Night) {
        r = 40.0f, g = 40.0f, b = 70.0f;
        // The moon brightens the night colour up to 2.5 times at phase 3, where blue reaches 175
        // of 255, still within range.
        f = k * (1.0f + float((flags & MoonPhaseMask) >> 1) * 0.5f);
    } else if (flags & Sunrise) {
        r = 84.0f, g = 85.0f, b = 69.0f;
    } else if (flags & AfterDawn) {
        r = 150.0f, g = 150.0f, b = 130.0f;
    } else if (flags & BeforeDusk) {
        r = 165.0f, g = 158.0f, b = 113.0f;
    } else if (flags & Sunset) {
        r = 80.0f, g = 68.0f, b = 52.0f;
    } else {
        r = g = b = 240.0f;
    }
    return Vec3(r * f / 255.0f, g * f / 255.0f, b * f / 255.0f);
}

bool DaylightState::update(float timeMs) {
    const uint16_t old = lightFlags;
    GameTime g(wholeMilliseconds(timeMs), true);
    // Taken before toCalendar turns day into a day of the month, so the moon's four-day cycle runs
    // on across month ends.
    const int16_t days = g.day;
    g.toCalendar();

    uint16_t flags = 0;
    // 1 January 2197 gives 2197 % 4 = 1, hence WeatherA; the next day gives 2, WeatherB. In months
    // 4, 8 and 12 the product divides by 4, so no weather bit is set.
    const int32_t weather = (int32_t(g.day) * g.month * g.year) % 4;
    if (weather == 1) flags |= WeatherA;
    if (weather == 2) flags |= WeatherB;
    if (weather == 3) flags |= WeatherC;
    flags |= timeOfDayFlags(g);
    flags |= uint16_t((uint16_t(days) & 3) << 1);

    lightFlags = flags;
    daylightLevel = levelFor(flags);
    // The level follows from the flags alone, so comparing the flags covers both.
    return lightFlags != old;
}

void DaylightState::apply(float timeMs, MapManager& map) {
    if (!update(timeMs)) return;
    const Vec3 sun = sunColourFor(lightFlags);
    const float share = ambientShare(lightFlags);
    map.setPrimaryLight(Vec3(sun.x * share, sun.y * share, sun.z * share));
    map.setSecondaryLight(sun);
}

// ---------------------------------------------------------------------------
// Encounter rolls

void pickEncounterNames(const String& table, std::vector<String>& out) {
    if (!theWorld) return;
    const int32_t index = campaign.findRandomTable(table);
    if (index < 0) return;
    const RandomForce& force = campaign.randomForces[size_t(index)];
    // A table from a file may list fewer weights than files: the shorter
    // list decides which entries exist.
    const size_t entries = std::min(force.memberFiles.size(), force.memberWeights.size());
    if (entries == 0) return;
    int64_t sum = 0;
    for (size_t i = 0; i < entries; ++i) sum += force.memberWeights[i];

    Random& random = theWorld->randomState;
    // This draw sets the count and comes before those for the names. With a minimum of 2, a
    // maximum of 5 and a draw of 16384, count is 3.5 and three names are rolled.
    const double r = double(random.draw());
    const double span = double(int64_t(force.maxCount) - force.minCount);
    const double count = double(force.minCount) + span * r / 32768.0;
    // No running total can exceed a draw when the weights add up to 0.
    if (!(count >= 1.0) || sum <= 0) return;
    for (int64_t n = int64_t(count); n > 0; --n) {
        const int64_t d = int64_t(random.draw()) % sum;
        int64_t total = 0;
        for (size_t i = 0; i < entries; ++i) {
            // Weights 1 and 3 add up to 4: d = 0 picks the first file, 1 to 3 the second. An entry
            // of weight 0 leaves total unchanged and is passed over.
            total += force.memberWeights[i];
            if (total > d) {
                out.push_back(force.memberFiles[i]);
                break;
            }
        }
    }
}

void thinOutItems(EntityHandle entity) {
    if (!theWorld) return;
    World& world = *theWorld;
    // The loop walks a list of its own, so destroying items cannot disturb it.
    const std::vector<EntityHandle> items = world.entityFromHandle(entity)->contents();
    Random& random = world.randomState;
    const int32_t keep = int32_t(random.draw() % 100);
    for (EntityHandle h : items) {
        // Drawn before the item is looked at, so the number of draws depends only on how many
        // handles the list holds.
        const int32_t m = int32_t(random.draw() % 100);
        Entity* item = world.entityFromHandle(h);
        // With keep at 60, a draw of 75 removes the item, while 40 cuts a stack of 10 to 4. A low
        // draw can also cut a stack to 0, and it is then destroyed below.
        if (m > keep) {
            item->setQuantity(0);
        } else if (const int32_t count = item->quantity(); count > 1) {
            item->setQuantity(int32_t(int64_t(count) * m / 100));
        }
        if (item->quantity() < 1 && item != world.nullEntity) item->destroy();
    }
}
