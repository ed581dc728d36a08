// The certificate as a one-page A4 PDF, in memory.
#pragma once
#include <string>

#include "platform/certificate.h"

// The PDF's bytes; empty when cairo failed. Whatever the certificate holds,
// it is one page: lists end in "and N more", and lines that would run into
// the signature boxes are set smaller.
std::string certificate_pdf(const Certificate& c);
