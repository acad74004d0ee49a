// Queue commands over stored queues and selections: when each command and menu item is enabled,
// what each does, the options, the error panel, the close query's answers and the row colours.
#include <gtest/gtest.h>

#include <sstream>

#include "StoredQueueRun.h"

namespace {

// "A0 B0 C2": entries by name and status; an error entry's error text is "ERROR: " and its name.
std::vector<TKept> QueueOf(const std::string& layout) {
  // Each word is read as a name followed by a one-digit status taken from its last character, so
  // "C2" yields an entry named "C" with status 2, and a status of 10 or more cannot be written.
  std::vector<TKept> records;
  std::istringstream words(layout);
  std::string word;
  while (words >> word) {
    TKept record = Waiting(word.substr(0, word.size() - 1), word.back() - '0');
    // Only error entries get an error text, which is what the error panel test later expects to
    // see for the selected row.
    if (record.status == dsError) record.error = "ERROR: " + word.substr(0, word.size() - 1);
    records.push_back(record);
  }
  return records;
}

// The queue as "A0 B0 C2".
std::string SpecOf(const TDownloadQueue& queue) {
  // This is the reverse of QueueOf, and an empty queue gives the empty string that the tables use
  // for "nothing left".
  std::string layout;
  for (int32_t i = 0; i < queue.Count(); ++i)
    layout += (i ? " " : "") + queue.At(i).GetDisplayName() + std::to_string(queue.At(i).Status);
  return layout;
}

// A run over a stored queue; with running set, Resume starts its first entry.
class TQueueRun {
public:
  // The queue is stored before the run is made, so the run starts from what the backend holds; the
  // pump lets loading finish.
  TQueueRun(const std::string& layout, bool running) : backend(MakeBackend("Memory")) {
    Store(*backend, QueueOf(layout));
    run = std::make_unique<TRun>(*backend);
    run->h.Pump();
    // While idle, the cancel button reads "Resume" (see WhatIsEnabled), so clicking it starts the
    // first waiting entry and the pump lets that start take effect.
    if (running) {
      run->Logic().CancelClick();
      run->h.Pump();
    }
  }
  // The fake window's selection is set first and ListChange then tells the logic, the order in
  // which a real list reports it; -1 means no selection.
  void Select(int32_t row) {
    run->h.window.selected = row;
    run->Logic().ListChange();
  }
  TDownloadController& Logic() { return run->Logic(); }
  THarness& h() { return run->h; }
  // The empty string stands for "nothing runs" and matches the tables' runningAfter values.
  std::string Running() { return Logic().Current() ? Logic().Current()->GetDisplayName() : ""; }

  // Members are destroyed in reverse order of declaration, so declaring the backend first keeps it
  // alive while the run is torn down.
  std::unique_ptr<TBackend> backend;  // outlives the run
  std::unique_ptr<TRun> run;
};

TEST(QueueCommands, WhatIsEnabled) {
  struct Case {
    const char* queue;
    bool running;
    int32_t selected;
    bool restart, remove, up, down;
    const char* cancelCaption;
    bool cancelEnabled, pauseVisible;
  };
  // Each case builds a fresh run, so no state leaks between rows; the empty queue is the only idle
  // case whose button reads "Cancel".
  const Case cases[] = {
      {"A0 B0 C2", false, 0, false, true, false, true, "Resume", true, false},
      {"A0 B0 C2", false, 1, false, true, true, false, "Resume", true, false},  // C has another status
      {"A0 B0 C2", false, 2, true, true, false, false, "Resume", true, false},
      {"A0 B0 C2", false, -1, false, false, false, false, "Resume", true, false},
      {"A0 B3 C3", false, 1, true, true, false, false, "Resume", true, false},  // ended entries never move
      {"A4", false, 0, false, true, false, false, "Resume", false, false},      // no entry waits at the head
      {"A2 B0", false, 1, false, true, false, false, "Resume", false, false},
      {"A0 B0 C0 D4", true, 0, false, true, false, true, "Cancel", true, true},
      {"A0 B0 C0 D4", true, 1, false, true, true, false, "Cancel", true, true},
      {"", false, -1, false, false, false, false, "Cancel", false, false},
  };
  for (const Case& c : cases) {
    TQueueRun q(c.queue, c.running);
    q.Select(c.selected);
    const TButtonStates& b = q.h().window.buttons;
    std::string name = std::string(c.queue) + " selected " + std::to_string(c.selected);
    EXPECT_EQ(b.RestartEnabled, c.restart) << name;
    EXPECT_EQ(b.RemoveEnabled, c.remove) << name;
    EXPECT_EQ(b.MoveUpEnabled, c.up) << name;
    EXPECT_EQ(b.MoveDownEnabled, c.down) << name;
    EXPECT_EQ(b.CancelCaption, c.cancelCaption) << name;
    EXPECT_EQ(b.CancelEnabled, c.cancelEnabled) << name;
    EXPECT_EQ(b.PauseVisible, c.pauseVisible) << name;
    // The progress display is expected to be visible exactly when the pause button is, in each
    // case only while an item runs.
    EXPECT_EQ(b.ProgressVisible, c.pauseVisible) << name;
  }
}

TEST(QueueCommands, WhatEachCommandDoes) {
  enum Command { Up, Down, Restart, Remove, Clear, RemoveActive };
  struct Case {
    const char* name;
    const char* queue;
    bool running;
    int32_t selected;
    Command command;
    const char* after;
    int32_t selectedAfter;
    const char* runningAfter;
  };
  // While an item runs, it is not part of Queue(), so row 0 is the first entry behind it and
  // runningAfter names the item itself.
  const Case cases[] = {
      {"move down", "A0 B0 C2", false, 0, Down, "B0 A0 C2", 1, ""},
      {"move up", "A0 B0 C2", false, 1, Up, "B0 A0 C2", 0, ""},
      {"no move past another status", "A0 B0 C2", false, 1, Down, "A0 B0 C2", 1, ""},
      {"no move above the first", "A0 B0 C2", false, 0, Up, "A0 B0 C2", 0, ""},
      {"no move of an ended entry", "A0 C2 D2", false, 1, Down, "A0 C2 D2", 1, ""},
      {"no move without a selection", "A0 B0", false, -1, Down, "A0 B0", -1, ""},
      // The restarted entry waits behind the others; the first waiting one starts when idle.
      {"restart while idle", "A0 B0 C2", false, 2, Restart, "B0 C0", -1, "A"},
      {"restart of the only entry", "C2", false, 0, Restart, "", -1, "C"},
      {"restart while an item runs", "A0 B3", true, 0, Restart, "B0", -1, "A"},
      {"no restart of a finished entry", "A4", false, 0, Restart, "A4", 0, ""},
      {"no restart of a waiting entry", "A0", false, 0, Restart, "A0", 0, ""},
      {"remove", "A0 B0 C2", false, 1, Remove, "A0 C2", -1, ""},
      {"remove an ended entry", "A0 C4", false, 1, Remove, "A0", -1, ""},
      {"remove without a selection", "A0 B0", false, -1, Remove, "A0 B0", -1, ""},
      {"clear keeps the waiting", "A0 B2 C3 D4", false, -1, Clear, "A0", -1, ""},
      {"clear out of order", "B2 A0 D4", false, -1, Clear, "A0", -1, ""},
      {"clear leaves the running item", "A0 B2 C3 D4", true, -1, Clear, "", -1, "A"},
      {"remove active keeps the ended", "A0 B2 C3 D4", false, -1, RemoveActive, "B2 C3 D4", -1, ""},
      {"remove active leaves the running item", "A0 E0 B2", true, -1, RemoveActive, "B2", -1, "A"},
  };
  for (const Case& c : cases) {
    TQueueRun q(c.queue, c.running);
    q.Select(c.selected);
    switch (c.command) {
      // MoveClick takes the direction as a signed step: -1 moves up one row and 1 moves down one
      // row.
      case Up: q.Logic().MoveClick(-1); break;
      case Down: q.Logic().MoveClick(1); break;
      case Restart: q.Logic().RestartClick(); break;
      case Remove: q.Logic().RemoveClick(); break;
      case Clear: q.Logic().ClearCompletedClick(); break;
      case RemoveActive: q.Logic().RemoveActiveClick(); break;
    }
    EXPECT_EQ(SpecOf(q.Logic().Queue()), c.after) << c.name;
    EXPECT_TRUE(q.h().RowsMatchQueue()) << c.name;
    EXPECT_EQ(q.h().window.selected, c.selectedAfter) << c.name;
    EXPECT_EQ(q.Running(), c.runningAfter) << c.name;
    // The buttons follow the new queue and selection.
    TButtonStates shown = q.h().window.buttons;
    // Recomputing the buttons and comparing proves the command already left them as a fresh update
    // would, which relies on TButtonStates having equality.
    q.Logic().UpdateButtons();
    EXPECT_EQ(q.h().window.buttons, shown) << c.name;
  }
}

TEST(QueueCommands, ARestartedEntryComesBackClean) {
  // A runs, so row 0 selects C, and restarting it must reset its status and clear its error text.
  TQueueRun q("A0 C2", true);
  q.Select(0);
  q.Logic().RestartClick();
  ASSERT_EQ(SpecOf(q.Logic().Queue()), "C0");
  EXPECT_EQ(q.Logic().Queue().At(0).Error, "");
  // Its file and the engine are not touched until it starts.
  EXPECT_EQ(q.h().Engine().starts.size(), 1u);
}

// A move changes only the queue in memory, and the stored order catches up after 250 ticks, when
// the next snapshot is written.
TEST(QueueCommands, MovesAreStoredWithTheNextSnapshot) {
  TQueueRun q("A0 B0", false);
  q.Select(0);
  q.Logic().MoveClick(1);
  EXPECT_EQ(Stored(*q.backend), (std::vector<TKept>{Waiting("A"), Waiting("B")}));
  q.run->Ticks(250);
  EXPECT_EQ(Stored(*q.backend), (std::vector<TKept>{Waiting("B"), Waiting("A")}));
}

TEST(QueueCommands, TheTwoOptions) {
  TQueueRun q("", false);
  // Ticking on and then off checks that each option is written through to the settings both ways.
  for (bool ticked : {true, false}) {
    q.Logic().AddCompletedClick(ticked);
    EXPECT_EQ(q.run->settings.GetBool("Add completed"), ticked);
    q.Logic().AutoCloseClick(ticked);
    EXPECT_EQ(q.run->settings.GetBool("Auto close"), ticked);
    // CloseWhenDone follows the "Auto close" setting directly.
    EXPECT_EQ(q.Logic().CloseWhenDone(), ticked);
  }
  // Off, a finished item is not kept; on, the last one ends the program.
  q.Logic().AddCompletedClick(false);
  q.Logic().AutoCloseClick(true);
  // One requested item is ended with no other entry waiting, so it is the last one, and with "Add
  // completed" off it leaves the queue empty.
  q.run->Request("A");
  q.run->End(1);
  EXPECT_EQ(q.Logic().Queue().Count(), 0);
  EXPECT_EQ(q.h().window.quitPosts, 1);
}

TEST(QueueCommands, TheErrorPanelShowsTheSelectedErrorOnly) {
  TQueueRun q("A0 B2 C3", false);
  // The stale text must be overwritten by the very first selection, even when that selection shows
  // an empty panel.
  q.h().window.statusText[1] = "stale";
  // Row 1 comes back after row 0 to show the text returns once it has been cleared.
  const std::pair<int32_t, const char*> cases[] = {{1, "ERROR: B"}, {0, ""}, {1, "ERROR: B"}, {2, ""}, {-1, ""}};
  for (const auto& [row, text] : cases) {
    q.Select(row);
    EXPECT_EQ(q.h().window.statusText[1], text) << row;
  }
  // Removing the selected error entry empties the panel.
  q.Select(1);
  q.Logic().RemoveClick();
  EXPECT_EQ(q.h().window.statusText[1], "");
}

TEST(QueueCommands, CloseQuery) {
  struct Case {
    const char* name;
    bool running;
    std::deque<int32_t> answers;
    bool canClose;
    size_t dialogs;
    const char* queue;
    const char* runningAfter;
  };
  // An empty answer list stands for the question being closed with Escape, and the query must
  // treat it as Cancel.
  const Case cases[] = {
      {"nothing runs: no question", false, {}, true, 0, "A0 B0", ""},
      {"cancel keeps the window and the transfer", true, {mrCancel}, false, 1, "B0", "A"},
      {"escape is cancel", true, {}, false, 1, "B0", "A"},
      {"yes keeps the item as waiting, behind the others", true, {mrYes}, true, 1, "B0 A0", ""},
      {"no lets the item go with the window", true, {mrNo}, true, 1, "B0", "A"},
  };
  for (const Case& c : cases) {
    TQueueRun q("A0 B0", c.running);
    // The id is taken before the query, because after a Yes the item no longer runs and its id
    // could not be read.
    int32_t id = q.h().RunningId();
    q.h().dialogs.answers = c.answers;
    EXPECT_EQ(q.Logic().CloseQuery(), c.canClose) << c.name;
    ASSERT_EQ(q.h().dialogs.calls.size(), c.dialogs) << c.name;
    if (c.dialogs) {
      EXPECT_EQ(q.h().dialogs.calls[0].text,
                "The current download will be interrupted if you close the application. Do you want to restart it "
                "next time?");
      EXPECT_EQ(q.h().dialogs.calls[0].type, TMsgDlgType::Confirmation);
      EXPECT_EQ(q.h().dialogs.calls[0].buttons, TMsgDlgButtons::YesNoCancel);
    }
    EXPECT_EQ(SpecOf(q.Logic().Queue()), c.queue) << c.name;
    EXPECT_EQ(q.Running(), c.runningAfter) << c.name;
    // Only a single Yes should stop the transfer; No lets it run on with the window and Cancel
    // keeps it, so neither stops anything.
    bool paused = c.answers.size() == 1 && c.answers[0] == mrYes;
    EXPECT_EQ(q.h().Engine().stops, paused ? std::vector<int32_t>{id} : std::vector<int32_t>{}) << c.name;
    if (paused) {
      // After a Yes nothing runs, so the button goes back to "Resume".
      EXPECT_EQ(q.h().window.buttons.CancelCaption, "Resume");
    }
  }
}

// The item that runs when the answer is given is the one kept: here the first one ended while
// the question was open and the next one started.
TEST(QueueCommands, CloseQueryActsOnWhatRunsWhenAnswered) {
  TQueueRun q("A0 B0 C0", true);
  // Ending A while the question is open starts B, so the Yes answer must act on B: B waits behind
  // C and the ended A stays last as "A2".
  q.h().dialogs.whileOpen = [&] { q.run->End(0); };
  q.h().dialogs.answers = {mrYes};
  EXPECT_TRUE(q.Logic().CloseQuery());
  EXPECT_EQ(SpecOf(q.Logic().Queue()), "C0 B0 A2");
  EXPECT_EQ(q.Running(), "");
}

TEST(QueueCommands, RowColours) {
  TQueueRun q("A0 B2 C3 D4", false);
  // The list colour is an arbitrary value used by no status, so any row that returns it shows that
  // the list's own colour passes through.
  const uint32_t list = 0x123456;
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, list}, {1, 0x000080}, {2, 0x808080}, {3, 0x808080}, {-1, list}, {4, list}};
  for (const auto& [row, colour] : cases) EXPECT_EQ(q.Logic().RowTextColor(row, list), colour) << row;
  EXPECT_EQ(q.Logic().SubItemTextColor(), 0x808080u);
}

}  // namespace
