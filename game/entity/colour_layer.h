#pragma once
// ColourLayer: the colour one of an entity's four sprite colour layers
// ("Base", "Skin", "Hair", "Team") is drawn with, and two adjustment values
// the sprite drawing applies. Streams store it as five floats in this order.
struct ColourLayer {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float adjustA = 0.0f;
    float adjustB = 0.0f;

    // Exact float comparison: a NaN differs from everything.
    friend bool operator==(const ColourLayer&, const ColourLayer&) = default;
};
