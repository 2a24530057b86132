// An adapter that opened but does not answer (a wrong port, another device)
// or that stops reporting while running is told once in the log, and
// AdapterSilent holds until something arrives. Nothing else changes: the
// device stays open and the state as it was.
#include "driver/ZKSusb.h"

void REVUvev::WatchSilence(bool arrived)
{
    const bool watched = Scanning || Running;
    const int64_t now = MonoClockUs();
    // The silence counts from the first tick of a scan or a run.
    if (arrived || !watched || !SilenceWatched)
        LastArrivalUs = now;
    SilenceWatched = watched;

    bool silent = AdapterSilent;
    if (arrived || !watched) {
        silent = false;
    } else if (!AdapterSilent && now - LastArrivalUs >= SilenceLimitUs) {
        silent = true;
        WriteLog(Scanning ? QStringLiteral("Adaptér neodpovídá: 3 s po otevření žádné hlášení hledání modulů "
                                           "(jiný port, jiné zařízení?)")
                          : QStringLiteral("Adaptér neodpovídá: 3 s žádný paket"));
    }
    if (silent != AdapterSilent) {
        AdapterSilent = silent;
        Fire(OnSilence);
    }
}

void REVUvev::EndSilenceWatch()
{
    SilenceWatched = false;
    if (AdapterSilent) {
        AdapterSilent = false;
        Fire(OnSilence);
    }
}

void REVUvev::StartSilenceWatch()
{
    EndSilenceWatch();
    SilenceWatched = true;
    LastArrivalUs = MonoClockUs();
}
