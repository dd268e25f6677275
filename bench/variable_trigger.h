#pragma once
// The triggers of the mission script benchmarks: trigger i asks a Variable
// condition (mission variable "var<i % 50>" is "x") and a Timer condition
// (over timer "timer<i % 20>"), and sets a variable.
#include <memory>

#include "morvane/string/string.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"

namespace bench {

// "<stem><i>".
inline String numbered(const char* stem, int i) {
    String s;
    s.format("%s%d", stem, i);
    return s;
}

// Trigger i: the Variable and Timer conditions, then a Set Variable action
// of `variable` to `value`.
inline std::unique_ptr<Trigger> variableTrigger(int i, bool repeating, const String& variable, const String& value) {
    auto t = std::make_unique<Trigger>();
    t->setRepeating(repeating);
    auto v = std::make_unique<ConditionVariable>();
    v->variable = numbered("var", i % 50);
    v->value = String("x");
    auto c = std::make_unique<ConditionTimer>();
    c->timer = numbered("timer", i % 20);
    c->number = QualifiedNumber{1, 0, 0};
    auto a = std::make_unique<ActionSetVariable>();
    a->variable = variable;
    a->value = value;
    t->addProperty(std::move(v));
    t->addProperty(std::move(c));
    t->addProperty(std::move(a));
    return t;
}

}  // namespace bench
