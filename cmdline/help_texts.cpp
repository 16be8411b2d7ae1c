/*
 * Supplies the prose of the help as plain strings, which man_page.cpp lays out for the terminal
 * or, in roff, for the manual. The layout rests on a few marks in the text: an empty line ends a
 * paragraph, a line that starts with a blank is kept as it stands, and other prose is filled to 79
 * columns. A synopsis is never filled. The functions share no state and can be called in any
 * order; exit status, files and related pages reach the formatter apart from the pages.
 */
#include "help_texts.h"

#include "model/settings_store.h"

namespace timerctl::help {

// In the roff manual this page comes first and RoffWriter::Commands sets the commands' pages below
// it as subsections, so what holds for the whole program belongs here.
ManPage Overview() {
  // Designated initializers must follow the order in which ManPage declares its fields. Adjacent
  // literals are joined with nothing between them, so a piece that breaks off mid-sentence ends in
  // a blank, or two words would run together. A "\n" that ends one piece and a "\n" alone in the
  // next give Split an empty line, which parts the paragraphs. The text itself ends without a
  // newline: one more would leave a second empty line on the terminal.
  return {
      .synopsis =
          "timerctl COMMAND [ARGUMENTS] [--port N]\n"
          "timerctl [COMMAND] --help",
      .description =
          "Talks to the four-channel load timer on a serial port, through the same library as "
          "the timer program: reads its clock, loads and events, writes them back, sets its "
          "clock from this computer, switches single loads and shows when each load is on across "
          "the week; doctor finds out why it does not answer. Meant for scripts, backups and "
          "the nightly clock sync; the timer program is for editing by hand.\n"
          "\n"
          "Every command is one exchange with the timer, or two for set-load, or none for plan "
          "of a document, and an exchange "
          "takes seconds. While it runs, a progress line on standard error shows the time "
          "passed and the time expected, when standard error is a terminal. Data goes to "
          "standard output, messages to standard error.\n"
          "\n"
          "Run timerctl COMMAND --help, or timerctl help COMMAND, for the page of a command; "
          "timerctl --version prints the version.",
      .examples =
          "Keep a copy of the timer's table and put it back:\n"
          "  timerctl read --json --port 1 > timer.json\n"
          "  timerctl write timer.json --port 1\n"
          "\n"
          "Set the timer's clock every night at 03:30 (a crontab line):\n"
          "  30 3 * * * timerctl sync-time --port 1",
  };
}

// Write and Plan both refer to the document as read --json prints it, and this page lays that
// format out. A changed field, range or day code here has to be carried into the checks listed in
// Write and the warnings listed in Plan.
ManPage Read() {
  // Nothing wraps the outline of the JSON object, as its lines start with a blank: after the
  // indent of 7 a line has 72 columns before it passes the page's 79. Columns counts characters,
  // not bytes, so ПН takes two columns though it is four bytes. The 148 digits of raw are 74 bytes
  // at two digits each.
  return {
      .synopsis = "timerctl read [--json] [--port N]",
      .description =
          "Reads the timer's whole image once (about 5 s) and prints its clock, the states of "
          "its four loads and its sixteen events on standard output. Each byte is shown as the "
          "timer holds it, not by the timer program's read rules (which show an erased byte, "
          "0xFF, as 0): an erased byte stays 255, a time no clock reaches (such as 25:00:00) "
          "stays as it is, and an event that can never fire says so.\n"
          "\n"
          "Without --json, a table in the program's own words: вкл and выкл for the actions, ПН "
          "to ВС for a weekday, любой for every day, выкл for a disabled event; a day code 9-15 "
          "shows as the code in parentheses, an erased byte as --.\n"
          "\n"
          "With --json, one JSON object, the format that write takes back:\n"
          "  {\n"
          "    \"format\": 2,\n"
          "    \"clock\":  {\"weekday\": 1-7, \"hours\": 0-23, \"minutes\": 0-59,\n"
          "               \"seconds\": 0-59},\n"
          "    \"loads\":  [true or false for load 1, 2, 3, 4],\n"
          "    \"events\": [16 times {\"load\": 1-4, \"action\": \"on\" or \"off\",\n"
          "                         \"day\": 0-15, \"time\": \"HH:MM:SS\",\n"
          "                         \"note\": \"never fires: why\" (only then)}],\n"
          "    \"raw\":    \"the 74 bytes received, as 148 hex digits\"\n"
          "  }\n"
          "Weekday 1 is Monday and 7 Sunday. Day 0 disables the event, 1-7 is Monday to Sunday, "
          "8 every day, 9-15 as received. Each number of an event's time is its byte, 0-255. Bits "
          "the fields cannot show (bit 4 of an event's first byte, a load byte other than 0 and "
          "1) are kept in raw, and write gives them back.",
      .examples =
          "  timerctl read --port 1\n"
          "  timerctl read --json > timer.json",
  };
}

// SyncTime and SetLoad say only that signals are held as for write, so the paragraph on Ctrl-C
// below has to explain it for them too. The two-second limit on the clock is repeated in SyncTime
// and must change in both.
ManPage Write() {
  // The times must add up: 15.4 s in all less 4.7 s for the read-back leaves 10.7 s, given as
  // about 11 s for the write alone. In the second example jq counts from 0 while the page counts
  // from 1, so .loads[0] is load 1.
  return {
      .synopsis =
          "timerctl write FILE [--port N] [--no-verify]\n"
          "timerctl write - [--port N] [--no-verify] < FILE",
      .description =
          "Writes a document as read --json prints it to the timer in one exchange (about "
          "11 s), as the timer program's write does: the four loads and the sixteen events from "
          "the document, the clock from this computer; the document's clock is not used.\n"
          "\n"
          "raw is the image as read. A load or an event that the document still shows as raw "
          "holds it is sent as raw has it, byte for byte: erased bytes, a time no clock "
          "reaches, bit 4 and all. One that was changed is built from its fields as the timer "
          "program builds it. A document without \"format\" (printed by an earlier timerctl, "
          "which showed erased bytes as 0) is read the same way, its erased bytes taken as 0 "
          "when compared with raw, so old backups restore exactly too.\n"
          "\n"
          "The timer does not acknowledge what it takes, so the write is then read back at once "
          "(about 4.7 s more, 15.4 s in all) and compared with what was sent: the loads and "
          "events exactly, the clock within two seconds of where it should have run to. A timer "
          "that does not hold all of it (a computer too busy to keep the line's timing can cut "
          "an exchange short) gives exit status 1 and a message naming each difference, such as "
          "\"row 14: action on, sent off\"; write again. --no-verify skips the read-back.\n"
          "\n"
          "Ctrl-C, SIGTERM or SIGHUP during the write is held until the write and its check "
          "end, so that the timer is not left with part of it; a second one abandons the write "
          "at once (exit status 130), and the timer may then hold part of it.\n"
          "\n"
          "Every field is checked before the port is opened: loads must be four booleans, events "
          "sixteen objects, each with load 1-4, action \"on\" or \"off\", day 0-15 and time a "
          "time of day, \"HH:MM:SS\" with hours 0-23 and minutes and seconds 0-59 (the timer "
          "program's time rule, so \"7:05\" passes too) unless raw holds the event so; a key "
          "the document does not define is refused by name. A document that fails is refused "
          "with one message for each faulty field, the events counted 1-16 as the tables count "
          "them, and exit status 2, and nothing is sent. An event that never fires (a day code "
          "9-15, a time no clock reaches) is sent as the document says, with a warning on "
          "standard error.\n"
          "\n"
          "read --json, then write of what it printed, gives the timer back the same load and "
          "event bytes: that is the backup and the restore.",
      .examples =
          "  timerctl write timer.json --port 1\n"
          "  jq '.loads[0] = true' timer.json | timerctl write -",
  };
}

// The crontab line also stands in Overview. Its first two fields are minute and hour, so "30 3" is
// the 03:30 named above it; a new time has to change both, on both pages.
ManPage SyncTime() {
  return {
      .synopsis = "timerctl sync-time [--port N] [--no-verify]",
      .description =
          "Sets the timer's clock to this computer's local time, weekday 1 Monday to 7 Sunday, "
          "in one exchange (about 5.5 s). Loads and events stay as they are.\n"
          "\n"
          "The timer takes the new time at the end of the exchange, so the time sent is the one "
          "the computer will show then, to the nearest second. The clock is then read back "
          "(about 0.6 s) and must be within two seconds of this computer's, else exit status 1; "
          "--no-verify skips that. Signals are held as for write. The timer's own clock drifts: "
          "run this every night.",
      .examples =
          "A crontab line that sets the clock every night at 03:30:\n"
          "  30 3 * * * timerctl sync-time --port 1",
  };
}

// With the check, the steps described take about 0.6 + 5.5 + 0.6 = 6.7 s, and about 6.1 s with
// --no-verify. That option drops only the last read: the first supplies the three other load
// states and the clock that the write sends back.
ManPage SetLoad() {
  return {
      .synopsis = "timerctl set-load K on|off [--port N] [--no-verify]",
      .description =
          "Switches load K on or off: one short read of the four load states (about 0.6 s), "
          "then one write of them (about 5.5 s) with load K changed and the other three as "
          "read, then one more short read to check that the timer holds them (--no-verify "
          "skips it; a difference gives exit status 1). The events stay as they are; the clock "
          "is sent back as the first read found it. When that read gets no valid answer, "
          "nothing is sent. Signals are held as for write.",
      .examples = "  timerctl set-load 2 on --port 1",
  };
}

// The table lists the checks in the order the text promises, which matters because a failed
// device, console or access check ends them. The page closes with its own meaning of 0 and 1,
// since the list in ExitStatus is shared by all commands and speaks of exchanges.
ManPage Doctor() {
  // The table is aligned by hand: two blanks, the name padded to nine columns, then the text, with
  // continuation lines indented by 11. For port 1, ttyS(N-1) is /dev/ttyS0. The mark ✓ is three
  // bytes, E2 9C 93, which count as one column on a terminal and become \[u2713] in RoffEscaped.
  return {
      .synopsis = "timerctl doctor [--port N] [--json]",
      .description =
          "Finds out why the timer does not answer on a port. It checks, in this order, and "
          "prints one line for each check: ✓ when it passed, ! for a warning and ✗ "
          "for a failure, each of these two with what to do about it.\n"
          "\n"
          "  device   which device the port is: /dev/comN and where that link\n"
          "           leads, else /dev/ttyS(N-1); that it exists and is a\n"
          "           character device\n"
          "  console  that it is not the system console; the console is never\n"
          "           opened, and the checks end there\n"
          "  adapter  a USB adapter's driver, vendor and product, an FTDI\n"
          "           adapter's latency timer, and what is known of its timing:\n"
          "           whether its driver asks for CTS or answers from the\n"
          "           adapter's reports, and how old these may be\n"
          "  access   that it opens for reading and writing; else whether the\n"
          "           user lacks its group, or which program holds it; whether\n"
          "           another program has it open or ModemManager may probe it\n"
          "  lines    that the modem-line calls work on it (one status query, no\n"
          "           line changed), how long one takes, and from that how long\n"
          "           a read and a write of everything take on this port\n"
          "  answer   one short read of the timer's loads through the library\n"
          "           (about 0.6 s): whether the timer answered\n"
          "\n"
          "The checks after a failed device, console or access check are not made. With "
          "--json, one JSON object: {\"port\", \"device\", \"checks\": [{\"check\", "
          "\"result\" (passed, warning or failed), \"message\", \"fix\", \"details\"}], "
          "\"answered\"}.\n"
          "\n"
          "Exit status 0 means the timer answered and no check failed, 1 that a check failed.",
      .examples =
          "  timerctl doctor --port 1\n"
          "  timerctl doctor --json | jq '.checks[] | select(.result != \"passed\")'",
  };
}

// The chart described has 4 loads by 7 days, so 28 lines, each of 48 half-hour cells. The words in
// parentheses in the paragraph on warnings, such as no_day, are the values of kind in the JSON, so
// they must be spelled as the output has them.
ManPage Plan() {
  // The synopsis goes through PageWriter::Lines, which keeps the newline between the two forms;
  // Prose would run them together. In the last example jq counts events from 0 and the warnings
  // count rows from 1, so .events[3] is row 4, and day 8 sets it to every day.
  return {
      .synopsis =
          "timerctl plan [--port N] [--ascii] [--json] [--svg FILE]\n"
          "timerctl plan FILE|- [--ascii] [--json] [--svg FILE]",
      .description =
          "Shows when each of the four loads is on across the week, Monday to Sunday: from the "
          "loads' states at the timer's clock, the events applied in time order by the timer's "
          "own rules, a week ahead. Of two events for one load at the same second the later "
          "row decides, as in the timer.\n"
          "\n"
          "Without FILE it reads the timer (one read, about 5 s). With FILE, or - for standard "
          "input, it plans a document as read --json prints it and opens no port; the "
          "document's time fields may hold any number 0-255, as a timer can, and a document "
          "without a clock is planned from this computer's clock, as write would set it. "
          "Read from the timer, its bytes decide: an erased time byte (0xFF) never matches the "
          "clock, though read shows it as 0.\n"
          "\n"
          "On standard output: a chart with one line a load and day and a cell a half-hour "
          "(block characters; ASCII with --ascii or when the locale is not UTF-8), then each "
          "load's on-intervals with their lengths and its time on in the week. An interval "
          "that starts late on Sunday runs on into Monday. One that is still on where the "
          "planned week ends is marked \"(и дальше)\" (ASCII: \"(and on)\"; in the JSON, "
          "runs_on true): it goes on past the end, and its length and the totals count only the "
          "planned week.\n"
          "\n"
          "With --json, one JSON object instead:\n"
          "  {\n"
          "    \"start\":    {\"weekday\": 1-7, \"hours\", \"minutes\", \"seconds\"},\n"
          "    \"loads\":    [4 times {\"load\": 1-4, \"on_seconds\", \"on_hours\",\n"
          "                 \"intervals\": [{\"start\": MOMENT, \"end\": MOMENT,\n"
          "                                \"seconds\", \"runs_on\"}]}],\n"
          "    \"warnings\": [{\"kind\", \"event\": 1-16 or \"load\": 1-4,\n"
          "                  \"events\": [the rows it names], \"message\"}]\n"
          "  }\n"
          "A MOMENT is {\"weekday\": 1-7, \"time\": \"HH:MM:SS\"}; an interval that ends at "
          "Sunday midnight ends at Monday 00:00:00. --output FILE and --svg FILE write beside "
          "FILE and rename over it only once all was written, so that on a failure FILE is "
          "left as it was.\n"
          "\n"
          "With --svg FILE it also writes the week as a picture: a grid of the days and hours, "
          "one band a load, in the timer program's words.\n"
          "\n"
          "Warnings, on standard error and in the JSON, name events by their row, 1-16, as the "
          "timer program shows them: an event that is off (day 0, выкл: kind off), has a day "
          "code 9-15 (no_day), is erased (erased), or has a time outside 00:00:00-23:59:59 "
          "(bad_time), and so never fires; an event that a later row for the same load, day "
          "and time always overrides (overridden); a load that events switch on but none "
          "switches off (never_off), or the reverse (never_on); a clock that shows no moment of "
          "the week (clock), when the week is planned from Monday 00:00:00. Warnings leave the "
          "exit status 0.",
      .examples =
          "  timerctl plan --port 1\n"
          "  timerctl plan timer.json --svg week.svg\n"
          "  timerctl read --json | jq '.events[3].day = 8' | timerctl plan -",
  };
}

// The formatter keeps one copy of this list and Compose puts it on each terminal page, so it has
// to hold for all commands. Lines that start with a blank are not wrapped, hence the breaks by
// hand. The folder and the 1 MiB are refusals of ReadDocumentText: a new kDocumentLimit has to
// change its message and this text as well.
std::string ExitStatus() {
  return "  0  Success.\n"
         "  1  The exchange failed: the port did not open, the timer's\n"
         "     answer was not valid (not connected, or not on this port), or\n"
         "     the timer, read back, does not hold all that was written; or\n"
         "     what was printed did not all arrive (a full disk, a closed\n"
         "     pipe), or FILE of --output or --svg could not be written (it\n"
         "     is then left as it was).\n"
         "  2  A usage or input error: bad arguments, a document refused or\n"
         "     no document at all (a folder, more than 1 MiB), no port given\n"
         "     and none saved.\n"
         "     Nothing was sent.\n"
         "130  Ended by a signal: during a read, or a write abandoned by a\n"
         "     second one.";
}

namespace {

// The path's line starts with blanks, so it stays whole even when it is long or holds blanks
// itself, while the sentence after the newline is filled. The text ends without a newline so that
// FilesInManual can go on in the same paragraph.
std::string FilesNaming(const std::string& settings) {
  return "  " + settings +
         "\n"
         "The timer program's settings. Without --port, timerctl takes the port from them (its "
         "value \"com\"); it never writes them.";
}

}  // namespace

// The path is looked up at each call. ManPageFormatter takes the files text as a function and
// calls it when a help page is made, not when it is constructed.
std::string Files() {
  return FilesNaming(model::SettingsFilePath().toStdString());
}

// A fixed path keeps the manual the same whoever makes it. The added sentence starts with a blank
// but follows no newline, so the blank only parts two words; after a newline it would mark a line
// that is never wrapped.
std::string FilesInManual() {
  return FilesNaming("~/.config/Marven/Vestrel.conf") +
         " Under $XDG_CONFIG_HOME instead of ~/.config when that is set.";
}

// Serves the roff manual alone: make_help passes an empty text in this place, and Compose then
// leaves out the heading too.
std::string SeeAlso() {
  return "timer(1), timer-virtual(1), lanvik(3)";
}

}  // namespace timerctl::help
