// The writer's text-box record of a domain.
#include "pagemodel/PDFObjectDomain.h"

#include "writers/MSWordWriter.h"

void PDFObjectDomain::GetTextBoxInfo(MSWordTextBox* info) {
  if (info == nullptr) return;
  FitToContent(true);
  *info = MSWordTextBox{};
  info->shapeLeft = corners[0].x;
  info->shapeTop = corners[0].y;
  info->shapeRight = corners[1].x;
  info->shapeBottom = corners[2].y;
  info->textLeft = info->shapeLeft;
  info->textTop = info->shapeTop;
  info->textRight = info->shapeRight;
  info->textBottom = info->shapeBottom;
  // The continuous-order switch is the page-model side of output type 5,
  // whose frames are drawn without the border inset.
  const PDFObjectDomain* top = root != nullptr ? root : this;
  const bool continuousOutput = top->continuousOrder != 0;
  if (isTextBox && hasBorder && !continuousOutput) {
    // An odd width insets by the larger half.
    const int32_t inset = borderWidth - borderWidth / 2;
    info->textLeft += inset;
    info->textTop += inset;
    info->textRight -= inset;
    info->textBottom -= inset;
  }
  info->shapeId = shapeId;
  if (isTextBox) {
    info->marginLeft = margins.left;
    info->marginTop = margins.top;
    info->marginRight = margins.right;
    info->marginBottom = margins.bottom;
    info->lineOn = hasBorder;
    info->lineColor = static_cast<COLORREF>(borderColor);
    info->lineWidth = borderWidth;
    info->fillOn = hasFill;
    info->fillColor = static_cast<COLORREF>(boxFillColor);
    info->shadowOn = hasShadow;
    info->shadowColor = static_cast<COLORREF>(shadowColor);
    info->shadowDx = shadowDx;
    info->shadowDy = shadowDy;
  } else {
    info->lineColor = kNoColor;
    info->fillColor = kNoColor;
    info->shadowColor = kNoColor;
  }
  info->alignment = alignmentOverride;
  info->fitShapeToText = 0;
  info->verticalText = verticalText;
}
