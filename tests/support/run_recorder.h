#pragma once

// What a run told its observer, kept for a test to compare.
#include "album/generation_run.h"

#include <string>
#include <vector>

namespace ombrel::test {

class RunRecorder : public RunObserver {
public:
    void runStarted(int total) override { stages.push_back("started " + std::to_string(total)); }
    void runFinished() override { stages.push_back("finished"); }
    void pictureStarted(int done, int total, const PlannedPicture& picture) override {
        progress.push_back(std::to_string(done + 1) + "/" + std::to_string(total) + " " +
                           picture.names.listedName);
    }
    void canvasHeld(const RgbImage& canvas) override {
        lastCanvas = canvas;
        ++canvases;
    }

    // How far the run got: "not started", "started" or "finished".
    std::string stage() const {
        if (stages.empty())
            return "not started";
        return stages.back() == "finished" ? "finished" : "started";
    }

    std::vector<std::string> stages;   // "started N", then "finished" when the album is complete
    std::vector<std::string> progress; // "n/N name" for each picture begun
    RgbImage lastCanvas;               // the thumbnail canvas last prepared or drawn
    int canvases = 0;                  // how many were: none when every thumbnail is reused
};

} // namespace ombrel::test
