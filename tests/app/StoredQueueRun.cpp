// Runs of the logic over a store, and the stored queue read and written directly.
#include "StoredQueueRun.h"

TRun::TRun(TBackend& backend, const std::function<void(THarness&)>& prepare)
    : settings(backend.Store(), backend.Root, backend.Key) {
  if (prepare) prepare(h);
  TMainWindowServices services{h.engines, h.links,   h.clock,  h.dialogs, h.files,  h.clipboard, h.shell,
                               settings,  h.window, h.window, h.window,  h.window, h.window};
  h.logic = std::make_unique<TDownloadController>(services, THarness::kProgram);
  h.logic->Create();
}

void TRun::Request(const std::string& name, int32_t flags, const std::string& subPath, const std::string& veskPath,
                   const std::string& url, const std::string& destination) {
  TDownloadRequest request;
  request.Client = 7;
  request.Flags = static_cast<uint32_t>(flags);
  request.URL = url.empty() ? "http://127.0.0.1/" + name : url;
  request.Destination = destination.empty() ? DestinationFor(name) : destination;
  request.Info = InfoFor(name, 100);
  request.SubPath = subPath;
  request.VeskPath = veskPath;
  h.links.requests->ClientRequest(request);
}

void TRun::End(int32_t value) {
  h.Event(h.RunningId(), kTransferEnd, value);
  h.Pump();
}

void TRun::Ticks(uint32_t milliseconds) {
  for (uint32_t t = 0; t < milliseconds; t += 250) {
    h.clock.now += 250;
    h.logic->TimerTick();
  }
}

std::ostream& operator<<(std::ostream& out, const TKept& k) {
  return out << "{" << k.url << ", " << k.destination << ", " << k.info << ", " << k.subPath << ", " << k.flags
             << ", " << k.status << ", " << k.error << ", " << k.veskPath << "}";
}

std::vector<TKept> Kept(const TDownloadQueue& queue) {
  std::vector<TKept> kept;
  for (int32_t i = 0; i < queue.Count(); ++i) {
    const TDownload& d = queue.At(i);
    kept.push_back({d.URL, d.Destination, d.Info, d.SubPath, d.Flags, d.Status, d.Error, d.VeskPath});
  }
  return kept;
}

std::vector<TKept> Stored(TBackend& backend) {
  TMySettings s(backend.Store(), backend.Root, backend.Key);
  s.Load();
  std::vector<TKept> kept;
  for (int32_t i = 0; i < s.GetCount("Downloads"); ++i)
    kept.push_back({s.GetStringItem("Downloads", "URL", i), s.GetStringItem("Downloads", "Destination", i),
                    s.GetStringItem("Downloads", "Info", i), s.GetStringItem("Downloads", "SubPath", i),
                    s.GetIntItem("Downloads", "Flags", i), s.GetIntItem("Downloads", "Status", i),
                    s.GetStringItem("Downloads", "Error", i), s.GetStringItem("Downloads", "VeskPath", i)});
  return kept;
}

void Store(TBackend& backend, const std::vector<TKept>& records) {
  TMySettings s(backend.Store(), backend.Root, backend.Key);
  s.Load();
  StoreRecords(s, records);
  s.Save();
}

void StoreRecords(TMySettings& s, const std::vector<TKept>& records) {
  s.SetCount("Downloads", static_cast<int32_t>(records.size()));
  for (int32_t i = 0; i < static_cast<int32_t>(records.size()); ++i) {
    const TKept& r = records[static_cast<size_t>(i)];
    s.SetStringItem("Downloads", "URL", i, r.url);
    s.SetStringItem("Downloads", "Destination", i, r.destination);
    s.SetStringItem("Downloads", "Info", i, r.info);
    s.SetStringItem("Downloads", "SubPath", i, r.subPath);
    s.SetIntItem("Downloads", "Flags", i, r.flags);
    s.SetIntItem("Downloads", "Status", i, r.status);
    s.SetStringItem("Downloads", "Error", i, r.error);
    s.SetStringItem("Downloads", "VeskPath", i, r.veskPath);
  }
}

TKept Waiting(const std::string& name, int32_t status) {
  return {"http://127.0.0.1/" + name, DestinationFor(name), InfoFor(name, 100), "", 0, status, "", ""};
}

