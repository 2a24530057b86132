// Cost of switching the GUI's language while a session is open: the main
// window with its pages, dialogs and a module shown on "Stav" sets every
// text again. Runs offscreen.
#include "app/AppDialogs.h"
#include "app/AppLanguage.h"
#include "app/Unit1.h"
#include "driver/usbdevice.h"
#include "sim/zkssim.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include "bench/benchmain.h"

namespace {

struct OpenSession {
    QTemporaryDir dir;
    std::unique_ptr<zkssim::Simulation> sim;
    std::unique_ptr<zks::Session> session;
    std::unique_ptr<TForm1> form;

    OpenSession()
    {
        QDir::setCurrent(dir.path());
        QString error;
        sim = zkssim::Simulation::create(QString(), &error);
        zks::resetDeviceLayer();
        zks::setLinkProviders({sim->provider()});
        setAppMessageHook([](QWidget *, QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) {
            return int(QMessageBox::Ok);
        });
        session = std::make_unique<zks::Session>();
        form = std::make_unique<TForm1>(*session);
        form->show();
        form->actDevOpen1->trigger();
        while (!form->ZKSusb1->Opened || form->Opening)
            QCoreApplication::processEvents();
        form->ComboBox1->setCurrentIndex(0);
        form->ComboBox1Click();
    }

    ~OpenSession()
    {
        form.reset();
        session.reset();
        zks::resetDeviceLayer();
        setAppMessageHook({});
    }
};

// One switch, delivered: the catalogues change and every window retranslates.
void BM_SwitchLanguage(benchmark::State &state)
{
    OpenSession s;
    bool english = false;
    for (auto _ : state) {
        english = !english;
        s.form->SetLanguage(english ? AppLanguage::Lang::English : AppLanguage::Lang::Czech);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }
    AppLanguage::apply(AppLanguage::Lang::Czech);
}
BENCHMARK(BM_SwitchLanguage)->Unit(benchmark::kMillisecond);

// The main window's texts alone, in the language already set.
void BM_RetranslateMainWindow(benchmark::State &state)
{
    OpenSession s;
    AppLanguage::apply(AppLanguage::Lang::English);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for (auto _ : state)
        s.form->RetranslateUi();
    AppLanguage::apply(AppLanguage::Lang::Czech);
}
BENCHMARK(BM_RetranslateMainWindow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks<QApplication>(argc, argv); }
