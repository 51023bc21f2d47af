#pragma once

namespace L {
// While it lives, texts chosen on this thread are in the given language,
// whatever the setting says: a cause told in the window and in the English
// log line alike is worded twice.
class Scope
{
public:
    explicit Scope(bool french);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    int m_previous;
};
} // namespace L
