#include "wizard_fixture.h"
class WizardNavigationTest : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(WizardNavigationTest)
#include "wizard_navigation_test.moc"
