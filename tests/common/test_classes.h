#pragma once

// Runs several QtTest classes in one executable (one per engine). Test
// functions named on the command line go to the class that has them, so
// "tst_x someFunction" works whichever class holds it.

#include <QMetaMethod>
#include <QtTest>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace testclasses {

inline bool hasTestFunction(const QObject& test, const QByteArray& argument)
{
    const qsizetype colon = argument.indexOf(':'); // "function:tag"
    const QByteArray name = colon < 0 ? argument : argument.left(colon);
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == name)
            return true;
    }
    return false;
}

inline int run(std::initializer_list<QObject*> tests, int argc, char* argv[])
{
    std::vector<QByteArray> named; // arguments that name a test function of some class
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        for (QObject* test : tests)
            if (!argument.startsWith('-') && hasTestFunction(*test, argument)) {
                named.push_back(argument);
                break;
            }
    }
    int status = 0;
    for (QObject* test : tests) {
        std::vector<char*> arguments {argv[0]};
        bool any = named.empty();
        for (int i = 1; i < argc; ++i) {
            const QByteArray argument(argv[i]);
            const bool isName = std::find(named.begin(), named.end(), argument) != named.end();
            if (!isName) {
                arguments.push_back(argv[i]);
            } else if (hasTestFunction(*test, argument)) {
                arguments.push_back(argv[i]);
                any = true;
            }
        }
        if (any)
            status |= QTest::qExec(test, int(arguments.size()), arguments.data());
    }
    return status;
}

} // namespace testclasses
