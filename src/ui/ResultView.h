#pragma once

class FinestraGrafica;

// The result on show in the window: the chart with its series, phases and the provider's
// hop, the figures under it, and what the test was and where it came from.
class ResultView {
public:
    explicit ResultView(FinestraGrafica& window);

    // Shows the window's finished test (run here, under load, or opened).
    void show();
    // Gives the chart the hop's series when the menu asks for it and the test has one.
    void showProviderSeries();

private:
    FinestraGrafica& m_window;
};
