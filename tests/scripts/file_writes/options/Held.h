/*
 * Declares a class whose QFile member is removed by drop.
 */
#pragma once

class Held {
    QFile file_;
    void drop();
};
