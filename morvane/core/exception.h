/*
 * Carries a message string in a family of types that only inherit their parent's constructors, so
 * a handler for XMission also takes XMissionRead but not XNetwork, and what() hands out a String
 * by value.
 */
#pragma once
// The game's exception family. Messages are keys of the localised texts.
#include "morvane/string/string.h"

class Exception {
public:
    explicit Exception(const String& message) : message_(message) {}
    Exception(const Exception&) = default;
    virtual ~Exception() = default;
    virtual String what() const { return message_; }

private:
    String message_;
};

class XRuntime : public Exception {
public:
    using Exception::Exception;
};

class XMission : public XRuntime {
public:
    using XRuntime::XRuntime;
};

class XMissionRead : public XMission {
public:
    using XMission::XMission;
};

class XNetwork : public XRuntime {
public:
    using XRuntime::XRuntime;
};
