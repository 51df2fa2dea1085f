// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The application's style, as it is, but for the standard icons a window
// asks for while it is built and shows only now and then, such as the tool
// bar's overflow button: those are read from their image files when first
// painted. Reading the first image file looks through every image format
// plugin, which a start-up should not wait for when nothing shows the image.
class DeferredIconStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes the base style over, as QProxyStyle does.
    explicit DeferredIconStyle(QStyle *base);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Puts DeferredIconStyle in front of the application's style, once.
void deferStandardIcons();
