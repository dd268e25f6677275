#pragma once
// Status: the progress report of a long operation. The base keeps the
// counts and shows nothing; progress windows derive from it and show the
// fraction.
#include <cstdint>

#include "morvane/string/string.h"

class Status {
public:
    Status() = default;
    Status(const Status&) = default;
    Status& operator=(const Status&) = default;
    virtual ~Status() = default;

    virtual void setText(const String& text) { (void)text; }
    // Passes done / total, in floating point, to setFraction (0 while the
    // total is 0 or less).
    virtual void setProgress(int32_t done, int32_t total) {
        setFraction(total > 0 ? float(double(done) / double(total)) : 0.0f);
    }
    virtual void setFraction(float fraction) { (void)fraction; }
    virtual bool isCancelled() { return false; }
    virtual void begin(int32_t total) {
        step_ = 1;
        done_ = 0;
        total_ = total;
    }
    virtual void setStep(int32_t step) { step_ = step; }
    virtual void advance(int32_t count) {
        done_ += count * step_;
        setProgress(done_, total_);
    }

    int32_t step() const { return step_; }
    int32_t done() const { return done_; }
    int32_t total() const { return total_; }

protected:
    int32_t step_ = 1;
    int32_t done_ = 0;
    int32_t total_ = 0;
};
