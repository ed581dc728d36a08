// Certificates of the simulated PC: kept by path for the tests to read,
// numbered as the Linux machine numbers them.
#include "platform/certificate.h"

#include "platform/sim/sim.h"

std::string write_certificate(const Certificate& c, const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    std::string directory = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    if (sim.certificate_fails || sim.unwritable_dirs.count(directory)) return {};
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) dot = path.size();
    for (int n = 1; n <= 999; ++n) {
        std::string name = n == 1 ? path : path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
        if (sim.certificates.count(name) || sim.files.count(name)) continue;
        sim.certificates[name] = c;
        sim.last_certificate = c;
        return name;
    }
    return {};
}
