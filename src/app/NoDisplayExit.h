#pragma once

namespace albarium {

// Without a display Qt's platform plugin ends the program through qFatal: an abort (exit
// status 134) after a page of text about reinstalling. For as long as this object lives,
// which is while the application object is being made, Qt's messages are held back; a
// fatal one ends the program with one line on stderr and exit status 1. release() (or the
// end of the object) puts the previous message handler back and hands it the held messages,
// so a start that works prints what it always printed.
class NoDisplayExit
{
public:
    NoDisplayExit();
    ~NoDisplayExit();
    NoDisplayExit(const NoDisplayExit&) = delete;
    NoDisplayExit& operator=(const NoDisplayExit&) = delete;

    void release();

private:
    bool m_active = true;
};

} // namespace albarium
