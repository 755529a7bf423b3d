#include "Domain/DictationValues.h"

#include "Domain/HashHelpers.h"

size_t qHash(const Hotkey &h, size_t seed)
{
    return HashHelpers::combine(seed, h.keyCode, h.modifiers, h.modifierOnly, h.label);
}

size_t qHash(const DictationWord &w, size_t seed)
{
    return HashHelpers::combine(seed, w.heard, w.written);
}

size_t qHash(const DictationEntry &e, size_t seed)
{
    return HashHelpers::combine(seed, e.id, e.date, e.text, e.seconds);
}
