#pragma once

namespace albarium {

// The hourglass for as long as the guard lives. On the way out it restores the default
// cursor, not the one it found, as every busy operation of the program does.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace albarium
