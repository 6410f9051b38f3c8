@echo off
echo Hello from a program installed by Zovex SFX.
