// Character-cell screens: the screen buffer the console drivers draw on, kept as cells and sent
// to a terminal as escape sequences (TtyTerminal) or kept in memory for tests and headless runs
// (MemoryTerminal), with the raw input bytes of the same device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::platform {

// One cell: a code page 866 character and an attribute (bits 0-3 foreground: 1 blue, 2 green,
// 4 red, 8 intensity; bits 4-7 background alike).
struct TerminalCell {
    uint16_t ch;
    uint16_t attribute;
    bool operator==(const TerminalCell&) const = default;
};

// The screen buffer. Invariant: cells_ holds exactly width_ x height_ cells, rows from the top;
// the cursor stays inside them. Every operation that changes what shows is sent to the device at
// once (emit_), so the device shows the cells whenever the screen is selected.
class TerminalBackend {
public:
    virtual ~TerminalBackend() = default;

    // Takes the device: raw input, the second screen, cursor and mouse modes; repaints the cells.
    // stop gives the device back as it was. Both may be called again.
    bool start();
    void stop();
    bool started() const { return started_; }
    // The program's own screen (processed output, the device's first screen) or this one, while
    // started. Gives whether the program's own screen was the selected one.
    bool select_own_screen(bool own);
    bool own_screen() const { return !entered_; }
    // Keys while the program's own screen shows: on, the input stays unbuffered (no line editing
    // or echo) so that keys reach the program at once, output processed as ever; off gives the
    // input back as it was.
    void keys_at_once(bool on);

    int  width() const { return width_; }
    int  height() const { return height_; }
    virtual void largest(int& columns, int& rows) const = 0;   // the largest size resize takes
    // Reshapes the buffer to w x h (each cut to 1 .. largest), keeping the top-left cells.
    bool resize(int w, int h);
    // Reads the device's own size again (after a window change); true when the cells changed.
    virtual bool refresh_size() { return false; }
    void         repaint();   // sends every cell again (after the device lost them)

    // One run of cells from (x, y) along the row, cut at the row's end: cells written.
    virtual int  write_cells(int x, int y, const TerminalCell* cells, int count);
    int          read_cells(int x, int y, TerminalCell* cells, int count) const;
    // count cells from (x, y) on, row after row up to the buffer's end: cells changed.
    int          fill(int x, int y, int count, TerminalCell cell, bool attribute_only);
    // Moves the rectangle's rows up by n (down when negative); uncovered rows get fill.
    void         scroll(int x, int y, int w, int h, int n, TerminalCell fill);
    const TerminalCell* cells() const { return cells_.data(); }

    // Writes text at the cursor in the current attribute, as a console does: processed, the
    // control characters BS, TAB, CR, LF and BEL act and the text wraps at the row's end and
    // scrolls at the bottom; raw, every byte is a character and the last column is overwritten.
    void         write_text(std::string_view text, bool processed);

    int  cursor_x() const { return cursor_x_; }
    int  cursor_y() const { return cursor_y_; }
    void set_cursor(int x, int y);                   // cut to the buffer
    bool cursor_visible() const { return cursor_visible_; }
    int  cursor_size() const { return cursor_size_; }  // 1-100, percent of the cell
    void set_cursor_shape(bool visible, int size);
    uint16_t attribute() const { return attribute_; }
    void     set_attribute(uint16_t a) { attribute_ = a; }

    void        set_title(const char* title);        // remembered; sent even while not taken
    const std::string& title() const { return title_; }

    // Raw input bytes: waits up to timeout_ms (negative: no limit) for the first byte, then takes
    // what is there. Gives the count, 0 when none came in time (or a signal woke the wait), -1 at
    // the end of input.
    virtual int read_input(uint8_t* buffer, int size, int timeout_ms) = 0;

protected:
    TerminalBackend(int w, int h);
    virtual void emit_(std::string_view bytes) = 0;   // bytes for the device, in order
    virtual bool wants_bytes_() const { return true; }   // false: cells need not be rendered
    virtual bool device_enter_() { return true; }     // raw mode
    virtual void device_leave_() {}                   // the saved mode back
    void enter_();
    void leave_();
    void send_(std::string_view bytes);               // emitted only while this screen shows
    void paint_(int x, int y, int count);             // sends cells to the device
    void paint_all_();
    void send_cursor_();
    void reshape_(int w, int h);

    bool        started_ = false;
    bool        entered_ = false;                     // this screen shows, in raw mode
    bool        keys_at_once_ = false;                // the own screen keeps unbuffered input
    int         width_;
    int         height_;
    std::vector<TerminalCell> cells_;
    int         cursor_x_ = 0;
    int         cursor_y_ = 0;
    bool        cursor_visible_ = true;
    int         cursor_size_ = 25;
    uint16_t    attribute_ = 7;
    std::string title_;
    int         sent_attribute_ = -1;                 // SGR state of the device, -1 unknown
};

// The escape sequences of the device, shared by both backends so that the bytes a memory screen
// records are those a terminal would get. Taking the device: the second screen, no auto-wrap,
// any-event mouse reports in SGR form, focus reports; leaving undoes each and shows the cursor.
inline constexpr char terminal_enter_bytes[] =
    "\x1b[?1049h\x1b[?7l\x1b[?1003h\x1b[?1006h\x1b[?1004h\x1b[2J";
inline constexpr char terminal_leave_bytes[] =
    "\x1b[?1004l\x1b[?1006l\x1b[?1003l\x1b[?7h\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";
std::string terminal_sgr(uint16_t attribute);         // ESC[0;3x;4xm, intensity as bright
std::string_view terminal_cell_text(uint16_t ch);     // a cell's character as UTF-8
int  code_page_866_from_unicode(uint32_t code);       // -1 when 866 has no such character

// A screen kept in memory: cells, input bytes given by the test, the bytes and cell runs written.
class MemoryTerminal : public TerminalBackend {
public:
    MemoryTerminal(int w, int h, int largest_w = 0, int largest_h = 0);   // 0: the size given
    void largest(int& columns, int& rows) const override;
    int  write_cells(int x, int y, const TerminalCell* cells, int count) override;
    int  read_input(uint8_t* buffer, int size, int timeout_ms) override;

    void inject(std::string_view bytes);       // input to be read
    void close_input() { input_closed_ = true; }   // reads past the injected bytes give -1
    void set_recording(bool on) { recording_ = on; }   // off: no bytes and no runs are kept
    std::string take_output();                 // the bytes sent so far, cleared
    std::vector<int> runs;                     // the count of every write_cells call, in order

protected:
    void emit_(std::string_view bytes) override;
    bool wants_bytes_() const override { return recording_; }

private:
    int         largest_w_;
    int         largest_h_;
    std::string input_;
    size_t      input_pos_ = 0;
    bool        input_closed_ = false;
    bool        recording_ = true;
    std::string output_;
};

// A terminal on two descriptors: termios raw mode with ISIG kept (Ctrl+C stays SIGINT), the
// alternate screen, no auto-wrap, any-event SGR mouse reports and focus reports while started.
class TtyTerminal : public TerminalBackend {
public:
    TtyTerminal(int input_fd, int output_fd);
    ~TtyTerminal() override;
    void largest(int& columns, int& rows) const override;
    bool refresh_size() override;
    int  read_input(uint8_t* buffer, int size, int timeout_ms) override;

protected:
    void emit_(std::string_view bytes) override;
    bool device_enter_() override;
    void device_leave_() override;

private:
    int in_;
    int out_;
    int slot_ = -1;   // in the table of saved modes that terminal_restore_all puts back
};

// Puts every started terminal back as it was: for exit handlers and fatal signals
// (async-signal-safe: write and tcsetattr only).
void terminal_restore_all();
// Around a stop by the job control (Ctrl+Z): gives the terminals back for the while and takes
// them again (async-signal-safe); the cells are sent again at the next read of input.
void terminal_suspend_all();
void terminal_resume_all();

}  // namespace orvel::platform
