#pragma once
// The game clock read as a calendar, the daylight it implies, and the two
// random routines of the random-encounter spawn.
//
// The World's clock is a count of milliseconds (World::gameMs); GameTime
// splits such a count into days and the time of day and turns it into a
// date of a 365-day year starting 1 January 2197 at 09:00. DaylightState
// derives from a date whether it is night, dawn or dusk, the moon phase and
// the day's weather, and from those the two light colours of the map.
// pickEncounterNames and thinOutItems draw from the World's generator in a
// fixed order, so that the same seed places the same encounter.
#include <cstdint>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/string/string.h"

class MapManager;

// Seven i16 values. After construction `day` counts whole days and `year`
// and `month` are 0; after toCalendar they are a date (day 1-31, month
// 1-12, year 2197 and later).
struct GameTime {
    static constexpr int16_t firstYear = 2197;
    static constexpr int16_t firstHour = 9;

    // Splits the count; with twelfth set the calendar counts a twelfth of
    // it (the campaign's days pass twelve times slower than the clock).
    GameTime(uint64_t ms, bool twelfth);

    // The split count as a date and time of day: game time 0 is 1 January
    // 2197, 09:00:00.000.
    void toCalendar();
    // The fields counted back into milliseconds (year and month ignored).
    int64_t toMilliseconds() const;

    // Hours of daylight: 12.5 before toCalendar (year 0 or less), else
    // 16 in June falling by one per month to 10 in December.
    float dayLength() const;
    float sunrise() const { return (24.0f - dayLength()) * 0.5f; }
    float sunset() const { return sunrise() + dayLength(); }
    // Whole hours strictly between sunrise and sunset.
    bool isDaytime() const;
    bool isNight() const { return !isDaytime(); }
    // Truncated minutes; 0 before sunrise and after sunset respectively.
    int16_t minutesSinceSunrise() const;
    int16_t minutesUntilSunset() const;

    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    int16_t millisecond = 0;
    int16_t year = 0;
    int16_t month = 0;
};

// The light of the time of day. Nothing in the running game applies it;
// the map keeps whatever light colours it has.
struct DaylightState {
    enum : uint16_t {
        Night = 0x001,
        MoonPhaseMask = 0x006,  // phase 0-3 in bits 1-2
        Sunrise = 0x008,        // less than 15 minutes after sunrise
        BeforeDusk = 0x010,     // 15 to 30 minutes before sunset
        AfterDawn = 0x020,      // 15 to 30 minutes after sunrise
        Sunset = 0x040,         // less than 15 minutes before sunset
        WeatherA = 0x080,       // at most one weather bit, chosen by the date
        WeatherB = 0x100,
        WeatherC = 0x200,
    };

    // Recomputes the flags and the level from a game clock in milliseconds
    // (negative or not-a-number counts as 0); true when the flags changed.
    bool update(float timeMs);
    // When update reports a change, sets the map's first light colour (the
    // ambient one) and its second (the sun's), which relights the map.
    void apply(float timeMs, MapManager& map);

    int32_t moonPhase() const { return (lightFlags & MoonPhaseMask) >> 1; }

    // The rules update and apply are made of, on any flags.
    // The night, dawn or dusk bit of a time of day (0 in full day).
    static uint16_t timeOfDayFlags(const GameTime& time);
    // 0.2 to 0.5 by the moon at night, 0.6 to 1.0 by day, 0.1 less per
    // weather bit, within 0.1 to 1.0.
    static float levelFor(uint16_t flags);
    // The sun's colour (red, green, blue in 0..1); the ambient colour is
    // ambientShare of it.
    static Vec3 sunColourFor(uint16_t flags);
    static float ambientShare(uint16_t flags) { return (flags & WeatherA) ? 0.85f : 0.7f; }

    uint16_t lightFlags = 0;
    float daylightLevel = 0.0f;  // 0.1 to 1.0 once updated
};

// Appends names rolled from the campaign's random-encounter table of that
// name: a count between the table's minimum and maximum, each name picked in
// proportion to its weight. Nothing for an unknown or empty table, a count
// of 0 or less, or weights that do not add up to more than 0. Nothing
// without a World.
void pickEncounterNames(const String& table, std::vector<String>& out);

// Randomly removes and shrinks the entity's items: one draw sets how much
// is kept, one per item decides whether it goes or how much of its stack
// stays. Items left with a count below 1 are destroyed.
void thinOutItems(EntityHandle entity);
