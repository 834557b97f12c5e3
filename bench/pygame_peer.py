#!/usr/bin/env python3
# The peer the game's CPU is measured against: the same kind of frame as the
# game's, written the way a pygame game usually is, full screen at the
# desktop's size. Each frame: the background copied over the whole level
# (8 copies, 3 on screen), all 278 tiles of the built-in level (most off
# screen, clipped by pygame), the player, 21 snowflakes, 40 particles scaled
# from the snow sprite, and the bar's texts rendered with the system's
# Arial, with the game's tune looping, paced by Clock.tick(40). Art: the project's own generated sheets
# in gfx/ of the working directory; the level from world/level1.cpp.
# With QUIBBO_PRESENT_LOG set it writes the lines bench/present_shim.c
# writes for the game ("P call return" around the flip, "W now now" when
# the next frame starts), so bench/pace_run measures both alike.
import math
import os
import random
import re
import sys
import time

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LEVEL_SOURCE = os.path.join(HERE, "..", "world", "level1.cpp")
CODES = {"#": 1, "[": 8, "]": 6, "*": 23}  # as world/level1.cpp's legend
TILE = 32
LEVEL_W, LEVEL_H = 6400, 875


def level_tiles():
    with open(LEVEL_SOURCE, encoding="utf-8") as f:
        rows = re.findall(r'^\s*"([.#\[\]*]+)"', f.read(), re.M)
    return [(col * TILE, row * TILE, CODES[c])
            for row, line in enumerate(rows)
            for col, c in enumerate(line) if c in CODES]


def main():
    log_path = os.environ.get("QUIBBO_PRESENT_LOG")
    log = open(log_path, "w", buffering=1) if log_path else None
    pygame.init()
    screen = pygame.display.set_mode((0, 0), pygame.FULLSCREEN)
    pygame.display.set_caption("peer")
    width, height = screen.get_size()
    background = pygame.image.load("gfx/background.png").convert()
    tileset = pygame.image.load("gfx/tileset-platformer-ice2.png").convert_alpha()
    actor = pygame.image.load("gfx/actor.png").convert_alpha()
    snow = pygame.image.load("gfx/snowsmall.png").convert_alpha()
    font = pygame.font.SysFont("arial", 15)  # 11 points at 96 dpi
    try:  # the game streams its tune too (a dummy device still decodes)
        pygame.mixer.music.load("snd/hsound.ogg")
        pygame.mixer.music.play(-1)
    except pygame.error:
        pass
    tiles = [(x, y, pygame.Rect(TILE * (code % 10), TILE * (code // 10),
                                TILE, TILE))
             for x, y, code in level_tiles()]
    rng = random.Random(1)
    flakes = [[rng.randrange(width), rng.randrange(height)] for _ in range(21)]
    particles = []
    hud = pygame.Surface((width, 40))
    clock = pygame.time.Clock()
    px, py, frame, score = 140.0, 104.0, 0, 0
    running = True
    while running:
        for event in pygame.event.get():
            if event.type == pygame.QUIT or (
                    event.type == pygame.KEYDOWN and event.key == pygame.K_ESCAPE):
                running = False
        screen.fill((0, 0, 0))
        bw, bh = background.get_size()
        for bx in range(0, LEVEL_W, bw):
            for by in range(0, LEVEL_H, bh):
                screen.blit(background, (bx, by))
        for flake in flakes:
            flake[1] = (flake[1] + 2) % height
            screen.blit(snow, flake)
        for x, y, area in tiles:
            screen.blit(tileset, (x, y), area)
        frame = (frame + 1) % 128
        px = 140.0 + 100.0 * math.sin(frame / 128.0 * 2 * math.pi)
        screen.blit(actor, (px, py), pygame.Rect(13 * (frame // 8 % 4), 0, 13, 23))
        particles.append([px + rng.uniform(0, 20), py + rng.uniform(0, 20),
                          rng.uniform(0, 5), rng.uniform(-5, 0), 1.0])
        del particles[:-40]
        for p in particles:
            p[0] += p[2]
            p[1] += p[3]
            p[4] -= 0.025
            edge = max(1, round(4 + 20 * (1.0 - p[4])))
            screen.blit(pygame.transform.scale(snow, (edge, edge)), (p[0], p[1]))
        hud.fill((0, 0, 0))
        for text, x, colour in (("3", 340, (200, 200, 200)),
                                (str(score), 80, (200, 200, 200)),
                                ("1", 600, (200, 200, 200)),
                                ("Lives:", 280, (200, 100, 0)),
                                ("Score:", 10, (200, 100, 0)),
                                ("Level:", 540, (200, 100, 0))):
            hud.blit(font.render(text, True, colour), (x, 10))
        screen.blit(hud, (0, 0))
        before = time.monotonic_ns()
        pygame.display.flip()
        if log:
            log.write(f"P {before} {time.monotonic_ns()}\n")
        clock.tick(40)
        if log:
            now = time.monotonic_ns()
            log.write(f"W {now} {now}\n")
    pygame.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
