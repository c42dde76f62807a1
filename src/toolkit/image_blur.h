#pragma once
// A Gaussian-looking blur of a whole picture (popup backdrops). Large sigmas
// are blurred on a scaled-down copy, which looks the same and costs a
// fraction; the result has the source's size and device pixel ratio.

#include <QImage>

QImage blurredImage(const QImage& source, double sigma);
