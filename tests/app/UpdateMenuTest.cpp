// The update check through the main window under Wine: the options menu's command starts a
// manual check, and the end report travels as the window's private message.
#include "app/MainForm.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "UiTestSupport.h"
#include "app/UpdateCheck.h"

namespace {

class TNoLinkMessages : public ILinkMessages {
public:
  bool IsLinkMessage(UINT) const override { return false; }
  void HandleLinkMessage(UINT, WPARAM, LPARAM) override {}
};

// The options menu's command id of a caption: the item's index + 1.
UINT CommandOf(TPopupMenu& menu, const std::string& caption) {
  for (int i = 0; i < menu.Count(); ++i)
    if (menu.Item(i).Caption == caption) return static_cast<UINT>(i + 1);
  return 0;
}

TEST(UpdateMenu, CheckForUpdatesNowRunsAManualCheckThroughTheWindow) {
  THarness h;
  h.files.versions[THarness::kProgram] = "1.0.9.0";
  TNoLinkMessages linkMessages;
  TMainFormServices services{h.engines, h.links,     linkMessages, h.clock,    h.dialogs,
                             h.files,   h.clipboard, h.shell,      h.settings, THarness::kProgram};
  TApplication app;
  app.Initialize();
  auto form = std::make_unique<TVeskDownloadManagerMainForm>(app, services);
  app.SetMainForm(form.get());
  form->Create();
  form->ShowCentred();

  UINT command = CommandOf(form->PopupMenu, "Check for updates now");
  ASSERT_NE(command, 0u);
  form->PopupMenu.Choose(command);
  ASSERT_TRUE(form->Logic().UpdateCheck().Running());
  EXPECT_TRUE(form->Logic().UpdateCheck().Manual());
  ASSERT_NE(h.engines.updateEvents, nullptr);
  // The failed transfer's end goes through the window's message loop.
  h.engines.updateEvents->EngineEvent(1, kTransferEnd, 0);
  EXPECT_TRUE(h.dialogs.calls.empty());
  PumpFor(100);
  ASSERT_EQ(h.dialogs.calls.size(), 1u);
  EXPECT_EQ(h.dialogs.calls[0].text, kUpdateCheckFailedText);
  EXPECT_FALSE(form->Logic().UpdateCheck().Running());

  form.reset();
  TakeQuitMessage(nullptr);
}

}  // namespace
