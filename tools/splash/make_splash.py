#!/usr/bin/env python3
"""Draws the splash picture: a 501 x 359 RGBA PNG with a rounded card, a soft
shadow around it and the product name. Run it to remake
resources/Splash.png; the build embeds that file."""
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

WIDTH, HEIGHT = 501, 359
SHADOW = 14


def font(size, bold=False):
    name = "LiberationSans-Bold.ttf" if bold else "LiberationSans-Regular.ttf"
    try:
        return ImageFont.truetype("/usr/share/fonts/truetype/liberation/" + name, size)
    except OSError:
        return ImageFont.load_default()


def main(out):
    picture = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    shadow = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    ImageDraw.Draw(shadow).rounded_rectangle(
        (SHADOW, SHADOW + 4, WIDTH - SHADOW, HEIGHT - SHADOW + 4), radius=28, fill=(0, 0, 0, 150))
    picture.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(7)))
    card = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    draw = ImageDraw.Draw(card)
    box = (SHADOW, SHADOW, WIDTH - SHADOW, HEIGHT - SHADOW - 6)
    draw.rounded_rectangle(box, radius=26, fill=(250, 250, 252, 255), outline=(120, 140, 170, 255), width=2)
    draw.rounded_rectangle((box[0], box[1], box[2], box[1] + 92), radius=26, fill=(43, 87, 154, 255))
    draw.rectangle((box[0], box[1] + 60, box[2], box[1] + 92), fill=(43, 87, 154, 255))
    draw.text((box[0] + 32, box[1] + 22), "Quarnel", font=font(44, True), fill=(255, 255, 255, 255))
    draw.text((box[0] + 34, box[1] + 122), "Edit PDF files as Word documents", font=font(20), fill=(40, 40, 48, 255))
    # A page with lines of text and a curled corner.
    px, py = box[2] - 130, box[1] + 120
    draw.polygon([(px, py), (px + 70, py), (px + 90, py + 20), (px + 90, py + 120), (px, py + 120)],
                 fill=(255, 255, 255, 255), outline=(90, 110, 140, 255))
    draw.polygon([(px + 70, py), (px + 70, py + 20), (px + 90, py + 20)], fill=(210, 220, 235, 255),
                 outline=(90, 110, 140, 255))
    for i in range(6):
        draw.line((px + 12, py + 36 + i * 13, px + 78 - (i % 3) * 10, py + 36 + i * 13), fill=(120, 130, 150, 255),
                  width=3)
    draw.text((box[0] + 34, box[3] - 44), "Starting...", font=font(16), fill=(90, 90, 100, 255))
    picture.alpha_composite(card)
    picture.save(out, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Splash.png")
