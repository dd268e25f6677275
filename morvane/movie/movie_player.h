#pragma once
// MoviePlayer: plays a list of movie files one after the other straight
// into the display's screen image, centred, and hands only the rectangles
// that changed to the window showing it. The movie's sound plays on the
// sound manager's driver, and the music stream is paused while it plays
// (nothing here resumes it: the caller does).
//
// The open movie and the file index are shared by every player, so only one
// movie plays at a time. The caller asks isDone once a frame, calls update
// while a movie plays and close when done; it may skip to the next file. A
// failure (no file, no screen image to lock, a screen format movies cannot
// be copied into) is reported as a warning and closes the player, so that
// isDone answers true.
#include <cstdint>
#include <vector>

#include "morvane/string/string.h"
#include "platform/movie/movie_library.h"

class Display;
class File;
class WWindow;

class MoviePlayer {
public:
    MoviePlayer() = default;
    // Closes the movie when this player opened it.
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Closes a movie still open, then opens the first file and pauses the
    // music. False for an empty list (the music untouched) or when the first
    // file cannot be opened.
    bool play(Display* display, const std::vector<String>& names);
    // Opens the file at the index: from memory when the file manager gives
    // it in memory, else by the path "core/" + name; warns "Couldn't open
    // bink file" and closes when neither opens.
    void open(int32_t index);
    // Shows the next frame when it is due, and moves on to the next file
    // after the last frame of one.
    void update(WWindow* window);
    // Closes the movie and releases the held file; the index goes back to 0.
    void close();
    // No movie open, or the list is used up (the last frame of the last
    // file was shown, or nextFile went past the end).
    bool isDone() const;
    // Closes the current file and opens the next one; past the last file
    // the open movie stays.
    void nextFile();

    // The display whose screen image receives the frames (not held).
    Display* display = nullptr;
    int32_t movieWidth = 0;
    int32_t movieHeight = 0;
    std::vector<String> files;
    // The in-memory file the open movie reads, with one reference; null
    // when it was opened by path.
    File* heldFile = nullptr;

    static platform::HBINK bink;
    static int32_t fileIndex;

private:
    // The player that opened `bink`.
    static MoviePlayer* owner_;
};
